// Internal header of the morvane engine.
// The dialog with one text: announce it, raise "bot", then process the queue,
// read a token and recognise it until the text is terminated; write the result.
#pragma once

namespace morvane {

struct EngineState;

/// Converts the current text, or the file st.conv.run.file_name below the unit when
/// the source is on disk, and writes the result file when results go to disk.
/// Errors are reported with the procedure name "proc_Dialog_with_Text".
void proc_Dialog_with_Text(EngineState& st);

/// The dialog's steps over the current text, from the current position, until
/// the text is terminated: run the queue, read a token, recognise it.
void dialog_steps(EngineState& st);

}  // namespace morvane
