# bash completion for morvane: options, option values, and files.
_morvane() {
  local cur prev
  cur="${COMP_WORDS[COMP_CWORD]}"
  prev="${COMP_WORDS[COMP_CWORD-1]}"
  if [[ $COMP_CWORD -gt 1 && "${COMP_WORDS[1]}" == serve ]]; then
    case "$prev" in
      --examples) COMPREPLY=($(compgen -d -- "$cur")); return ;;
      --listen|--time-limit|--memory-limit) return ;;
    esac
    COMPREPLY=($(compgen -W "--listen --examples --time-limit --memory-limit -h --help" -- "$cur"))
    return
  fi
  case "$prev" in
    --encoding)
      COMPREPLY=($(compgen -W "utf8 latin1" -- "$cur"))
      return ;;
    -o|--output)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --console)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    -j|--jobs)
      COMPREPLY=($(compgen -W "0 1 2 4 8" -- "$cur"))
      return ;;
    --shard)
      COMPREPLY=($(compgen -W "0/2 1/2 0/4 1/4 2/4 3/4" -- "$cur"))
      return ;;
    -D|--define|--include|--exclude)
      return ;;
  esac
  if [[ "$cur" == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output -D --define --include --exclude --shard -j --jobs --changed --check -q --quiet --silent
      --console --no-save --encoding --debug --web --version -h --help" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _morvane morvane
