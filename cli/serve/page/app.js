// The page of `morvane serve`: loads the examples, sends the schema and the
// text to /api/convert, and shows the result and the console as the engine's
// web mode wrote them. That HTML goes into sandboxed frames: a schema may
// switch the engine's HTML encoding off, and its output must not run here.
'use strict';

const $ = (id) => document.getElementById(id);
let conversions = 0;

function showFrame(frame, html) {
  frame.srcdoc = '<!doctype html><html><head><meta charset="utf-8"><style>' +
    'body{margin:.5em;font:13px/1.35 ui-monospace,monospace;white-space:pre-wrap;overflow-wrap:anywhere}' +
    '</style></head><body>' + html + '</body></html>';
}

function setStatus(text, kind) {
  const s = $('status');
  s.textContent = text;
  s.className = kind || '';
}

function showDiagnostics(list) {
  const ul = $('diagnostics');
  ul.replaceChildren();
  for (const d of list || []) {
    const li = document.createElement('li');
    li.className = d.severity;
    const where = (d.file || 'morvane') + ':' + (d.line > 0 ? d.line + ':' + d.column + ':' : '');
    li.textContent = where + ' ' + d.severity + ': ' + d.message;
    ul.appendChild(li);
  }
}

const statusWords = {
  ok: 'Converted.',
  failed: 'Converted; an error ended the text (see the console).',
  stopped: 'Stopped: an error ended the run (see the console).',
};

async function convert() {
  const button = $('convert');
  button.disabled = true;
  document.body.dataset.state = 'busy';
  setStatus('Converting…');
  const request = {schema: $('schema').value, text: $('text').value, options: {debug: $('debug').checked}};
  let answer = null;
  let http = 0;
  try {
    const response = await fetch('/api/convert', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify(request),
    });
    http = response.status;
    try {
      answer = await response.json();
    } catch (e) {
      answer = {status: 'internal', message: 'The host answered ' + http + ' without a readable body.'};
    }
  } catch (e) {
    answer = {status: 'internal', message: 'The host cannot be reached: ' + e.message};
  }
  showFrame($('result'), answer.result_html || '');
  showFrame($('console'), answer.console || '');
  showDiagnostics(answer.diagnostics);
  if (http === 200) {
    setStatus(statusWords[answer.status] || answer.status, answer.status === 'ok' ? 'ok' : 'error');
  } else {
    setStatus((http ? http + ': ' : '') + (answer.message || answer.status), 'error');
  }
  conversions += 1;
  document.body.dataset.conversions = String(conversions);
  document.body.dataset.answer = answer.status;
  document.body.dataset.state = 'done';
  button.disabled = false;
}

function shareLink() {
  const fragment = 'schema=' + encodeURIComponent($('schema').value) + '&text=' + encodeURIComponent($('text').value);
  const link = location.origin + location.pathname + '#' + fragment;
  history.replaceState(null, '', '#' + fragment);
  const field = $('share-link');
  field.value = link;
  field.hidden = false;
  field.select();
  if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
  setStatus('The link above carries this schema and text.', 'ok');
}

/// Fills the boxes from a shared link's fragment; true when it held a schema.
function fromFragment() {
  if (location.hash.length < 2) return false;
  const fields = new URLSearchParams();
  for (const part of location.hash.slice(1).split('&')) {
    const eq = part.indexOf('=');
    if (eq > 0) fields.set(part.slice(0, eq), decodeURIComponent(part.slice(eq + 1)));
  }
  if (!fields.has('schema')) return false;
  $('schema').value = fields.get('schema');
  $('text').value = fields.get('text') || '';
  return true;
}

async function loadExamples() {
  const nav = $('examples');
  let list = [];
  try {
    list = await (await fetch('/api/examples')).json();
  } catch (e) {
    list = [];
  }
  if (list.length === 0) {
    const none = document.createElement('span');
    none.textContent = 'none on this host';
    nav.appendChild(none);
  }
  for (const example of list) {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'example';
    b.dataset.name = example.name;
    b.textContent = example.name;
    b.title = 'schema.txt and ' + example.source;
    b.addEventListener('click', () => {
      $('schema').value = example.schema;
      $('text').value = example.text;
      setStatus('Example ' + example.name + ' loaded: press Convert.', 'ok');
    });
    nav.appendChild(b);
  }
  nav.dataset.loaded = String(list.length);
}

document.addEventListener('DOMContentLoaded', () => {
  $('convert').addEventListener('click', convert);
  $('share').addEventListener('click', shareLink);
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) convert();
  });
  loadExamples();
  if (fromFragment()) convert();
});
