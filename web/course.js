// The page of the course: without `?program=NAME` the list of programs, with
// it that program in an 80x25 terminal widget. A program is a module of
// JavaScript and WebAssembly (NAME.js, NAME.wasm); it reaches the widget
// through `courseIo` below, which stands where a real terminal's bytes would.
import { Terminal } from './xterm.mjs';

const names = JSON.parse(document.getElementById('programs').textContent);
const wanted = new URLSearchParams(location.search).get('program');

// What the tests read: the widget, how the program ended, and timings.
const course = { term: null, status: null, ended: false, error: null, waiting: false,
                 waits: 0, runs: 0, firstWaitMs: null, replyMs: [] };
window.course = course;

// A short beep for the bell (code 7), once the page may make a sound.
let audio = null;
function beep() {
  try {
    audio ??= new AudioContext();
    if (audio.state !== 'running') return;
    const tone = audio.createOscillator();
    const level = audio.createGain();
    tone.frequency.value = 800;
    level.gain.value = 0.1;
    tone.connect(level).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.15);
  } catch { /* no sound here */ }
}

// Typed bytes queue up until the program reads them. A break (Ctrl-C, or
// Ctrl+Pause) throws away what was typed before it, as a terminal's line
// discipline does, and is kept until the program takes it.
function makeIo(term, onEnd) {
  const encoder = new TextEncoder();
  let queue = [];
  let broken = false;
  let over = false;
  let wake = null;
  let typedAt = null;
  function wakeUp() {
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }
  return {
    type(text) {
      if (over) return;
      const bytes = encoder.encode(text);
      const at = bytes.lastIndexOf(3);
      if (at >= 0) {
        broken = true;
        queue = [];
        const rest = bytes.subarray(at + 1);
        if (rest.length) queue.push(rest);
      } else {
        queue.push(bytes);
      }
      typedAt ??= performance.now();
      wakeUp();
    },
    raiseBreak() {
      if (over) return;
      broken = true;
      queue = [];
      wakeUp();
    },
    write(bytes) { term.write(bytes); },
    hasInput() { return queue.length > 0; },
    take(max) {
      const out = new Uint8Array(Math.min(max, queue.reduce((n, b) => n + b.length, 0)));
      let n = 0;
      while (n < out.length) {
        const head = queue[0];
        const part = head.subarray(0, out.length - n);
        out.set(part, n);
        n += part.length;
        if (part.length === head.length) queue.shift();
        else queue[0] = head.subarray(part.length);
      }
      return out;
    },
    breakSeen() { return broken; },
    discard() { queue = []; },
    wait(timeoutMs) {
      if (queue.length > 0 || broken) return Promise.resolve();
      if (timeoutMs < 0) {
        // The program has drawn all it had to and waits for a key: the time
        // from the key that led here to its screen drawn.
        // Once the widget has drawn what came before, and if the program
        // still waits then, the tests may read the screen.
        const since = typedAt;
        typedAt = null;
        const mine = ++course.waits;
        term.write('', () => {
          if (mine !== course.waits || wake === null) return;
          const now = performance.now();
          if (since !== null) course.replyMs.push(now - since);
          else if (course.firstWaitMs === null) course.firstWaitMs = now;
          course.waiting = true;
        });
      }
      return new Promise((resolve) => {
        let timer = null;
        wake = () => {
          if (timer !== null) clearTimeout(timer);
          course.waiting = false;
          resolve();
        };
        if (timeoutMs >= 0) timer = setTimeout(wakeUp, timeoutMs);
      });
    },
    ended(status) {
      over = true;
      queue = [];
      term.write('', () => onEnd(status));
    },
  };
}

function showList() {
  document.getElementById('list').hidden = false;
  document.getElementById('program').hidden = true;
  if (wanted !== null) {
    const note = document.getElementById('unknown');
    note.textContent = `There is no program named "${wanted}" here; the programs are these.`;
    note.hidden = false;
  }
}

async function showProgram(name) {
  document.title = `${name}: ${document.title}`;
  document.getElementById('list').hidden = true;
  document.getElementById('program').hidden = false;
  document.getElementById('name').textContent = name;
  const status = document.getElementById('status');
  const again = document.getElementById('again');

  // The widget measures its cells when it opens: the font first.
  await document.fonts.load('20px CourseMono').catch(() => {});
  const term = new Terminal({
    cols: 80, rows: 25, scrollback: 0, fontFamily: 'CourseMono, monospace', fontSize: 20,
    lineHeight: 1, customGlyphs: true, cursorBlink: true, convertEol: false,
    theme: { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa' },
  });
  course.term = term;
  term.open(document.getElementById('screen'));
  term.onBell(beep);
  const { default: createProgram } = await import(`./${name}.js`);

  let io = null;
  term.onData((text) => io?.type(text));
  // Ctrl+Pause is Ctrl-Break on a PC keyboard; the widget sends nothing for
  // it by itself.
  term.attachCustomKeyEventHandler((event) => {
    if (event.type === 'keydown' && (event.key === 'Cancel' || (event.code === 'Pause' && event.ctrlKey))) {
      io?.raiseBreak();
      return false;
    }
    return true;
  });

  function ended(statusCode) {
    course.status = statusCode;
    course.ended = true;
    const how = statusCode === 255 ? 'by a break' : statusCode === 0 ? 'normally' : 'with an error';
    status.textContent = `${name} ended ${how}, with exit status ${statusCode}.`;
    again.hidden = false;
    again.focus();
  }

  async function run() {
    course.status = null;
    course.ended = false;
    course.waiting = false;
    course.waits = 0;
    course.runs += 1;
    status.textContent = '';
    again.hidden = true;
    term.reset();
    term.focus();
    io = makeIo(term, ended);
    try {
      await createProgram({
        courseIo: io,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onAbort: (what) => {
          course.error = String(what);
          status.textContent = `${name} stopped on an internal error: ${what}`;
          again.hidden = false;
        },
      });
    } catch (error) {
      course.error = String(error);
      status.textContent = `${name} could not start: ${error}`;
      again.hidden = false;
    }
  }
  again.addEventListener('click', run);
  await run();
}

if (wanted !== null && names.includes(wanted)) showProgram(wanted);
else showList();
