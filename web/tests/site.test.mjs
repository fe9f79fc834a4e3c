// The course in a real browser: the site served on 127.0.0.1 by this test,
// Debian's chromium driven by playwright-core. Every chapter is walked page
// by page and every screen and cursor compared with the native program in a
// pseudo-terminal (web/native/screens_match); the samples likewise; a break
// ends with 255 and Q with 0; any error in a page fails its test. The sizes
// and timings measured go to a report (COURSE_WEB_REPORT).
//
// The environment names what the test needs:
//   COURSE_SITE_DIR       the built site
//   COURSE_NATIVE_BIN     the folder of the native programs
//   COURSE_SCREENS_MATCH  the helper that runs them in a pseudo-terminal
//   COURSE_WEB_NPM        the folder whose node_modules has playwright-core
//   COURSE_WEB_REPORT     where the report goes
//   COURSE_NODE_BENCH     the CPU's bench built for node and a page
//                         (cpu_bench_node.js, its .wasm beside it), run in
//                         both beside COURSE_NATIVE_BIN/bench/cpu_bench;
//                         unset: not measured
//   CHROMIUM              the browser, if not chromium on PATH
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import zlib from 'node:zlib';
import path from 'node:path';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const siteDir = env('COURSE_SITE_DIR');
const nativeBin = env('COURSE_NATIVE_BIN');
const screensMatch = env('COURSE_SCREENS_MATCH');
const { chromium } = createRequire(path.join(env('COURSE_WEB_NPM'), 'package.json'))('playwright-core');

// The programs of the index, in its order, and the site's files by their
// plain names.
const siteData = JSON.parse(fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8')
  .match(/<script type="application\/json" id="course-data">(.*)<\/script>/)[1]);
const programs = siteData.programs;
const siteFile = (name) => path.join(siteDir, siteData.files[name]);
const chapters = programs.filter((name) => /^chapter\d\d$/.test(name));
const samples = programs.filter((name) => !chapters.includes(name) && name !== 'pc');

function findBrowser() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch { /* not here */ }
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to the browser)');
}

let server = null;
let base = null;
let browser = null;
const measured = { firstScreenMs: [], replyMs: [], transferBytes: null, gzipBytes: null, brotliBytes: null,
                   idleCpu: null, computeMs: null, nodeCpu: null, pageCpu: null };

// The site on a port the system picks, on loopback only.
function startServer() {
  return new Promise((resolve, reject) => {
    server = spawn('python3', ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '0'],
                   { cwd: siteDir, stdio: ['ignore', 'pipe', 'pipe'] });
    let text = '';
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${text}`)), 10000);
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const port = text.match(/port (\d+)/);
      if (port) {
        clearTimeout(timer);
        resolve(`http://127.0.0.1:${port[1]}/`);
      }
    });
    server.stderr.on('data', () => {});  // one line per request
    server.on('exit', (code) => reject(new Error(`the server ended with ${code}: ${text}`)));
  });
}

before(async () => {
  base = await startServer();
  browser = await chromium.launch({
    executablePath: findBrowser(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync',
           ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
});

after(async () => {
  await browser?.close();
  if (server) server.kill('SIGTERM');
  const report = makeReport();
  if (process.env.COURSE_WEB_REPORT) fs.writeFileSync(process.env.COURSE_WEB_REPORT, report);
});

// A fresh page (its own context: nothing cached) that records every error:
// an uncaught exception, an error on the console, a failed request, a crash.
async function openPage(options = {}) {
  const context = await browser.newContext(options);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(`console: ${message.text()}`);
  });
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  page.on('crash', () => errors.push('the page crashed'));
  return { context, page, errors };
}

async function close({ context, page, errors }) {
  const aborted = await page.evaluate(() => window.course?.error ?? null);
  if (aborted) errors.push(`the program stopped: ${aborted}`);
  await context.close();
  assert.deepEqual(errors, [], 'the page had errors');
}

// What the widget shows: 25 rows (trailing blanks trimmed) and the cursor,
// 1-based.
function screenOf(page) {
  return page.evaluate(() => {
    const buffer = window.course.term.buffer.active;
    const rows = [];
    for (let i = 0; i < 25; ++i) rows.push(buffer.getLine(buffer.viewportY + i).translateToString(true).replace(/ +$/, ''));
    return { rows, column: buffer.cursorX + 1, row: buffer.cursorY + 1 };
  });
}

// Until the program waits for a key again after `waits` waits (or has
// ended), with everything it wrote drawn.
async function settle(page, waits) {
  await page.waitForFunction((n) => {
    const c = window.course;
    return c && ((c.waiting && c.waits > n) || c.ended || c.error);
  }, waits, { timeout: 10000 });
}

async function load(page, name) {
  await page.goto(`${base}?program=${name}`);
  await settle(page, 0);
}

// Types keys into the widget as a learner would and waits for the result.
async function typeKeys(page, keys) {
  const waits = await page.evaluate(() => window.course.waits);
  for (const key of keys) {
    if (key === '\r') await page.keyboard.press('Enter');
    else if (key.startsWith('press:')) await page.keyboard.press(key.slice(6));
    else await page.keyboard.type(key);
  }
  await settle(page, waits);
}

// The bytes a key sends, for the terminal side.
function bytesOf(keys) {
  const map = { 'press:Control+c': '\x03', 'press:Control+Pause': '\x03', 'press:Escape': '\x1b',
                'press:ArrowUp': '\x1b[A', 'press:F1': '\x1bOP', 'press:Backspace': '\x7f' };
  return keys.map((key) => map[key] ?? key).join('');
}

// Walks a program in the page, then the native one through the same keys,
// comparing each screen. With `timed`, the time from each step's keys to its
// screen goes there, in the page and in the terminal (timed.page[i] and
// timed.native[i] for steps[i]), and not into the replies measured.
async function walk(name, steps, nativeArgs = [], timed = null) {
  const session = await openPage();
  const { page } = session;
  const record = [];
  await load(page, name);
  record.push({ keys: '', screen: await screenOf(page) });
  for (const keys of steps) {
    await typeKeys(page, keys);
    record.push({ keys: bytesOf(keys), screen: await screenOf(page) });
    if (timed) timed.page.push(await page.evaluate(() => window.course.replyMs.at(-1)));
  }
  await page.waitForFunction(() => window.course.ended || window.course.error, null, { timeout: 10000 });
  const status = await page.evaluate(() => window.course.status);
  const replies = await page.evaluate(() => window.course.replyMs);
  if (!timed) measured.replyMs.push(...replies);
  await close(session);

  let input = '';
  for (const { keys, screen } of record) {
    input += `keys ${keys ? Buffer.from(keys, 'utf8').toString('hex') : '-'}\n`;
    for (const row of screen.rows) input += `row ${row}\n`;
    input += `cursor ${screen.column} ${screen.row}\n`;
  }
  input += `status ${status}\n`;
  const native = spawnSync(screensMatch, [path.join(nativeBin, name), ...nativeArgs],
                           { input, encoding: 'utf8', timeout: 120000 });
  assert.equal(native.status, 0, `${name}: the browser and the terminal differ\n${native.stdout}${native.stderr}`);
  if (timed) {
    // Step 1 there is the first screen, before any key.
    const times = new Map([...native.stdout.matchAll(/^step (\d+): same after ([\d.]+) ms$/gm)]
      .map((m) => [Number(m[1]), Number(m[2])]));
    timed.native = steps.map((_, i) => times.get(i + 2));
  }
  return status;
}

// Through every page and every quiz question (C as the answer too), past
// the end (C on the last page is an error), a wrong and an empty reply, back
// twice (a page with a quiz asks it again), to the end again, and Q.
const toTheEnd = Array.from({ length: 40 }, () => ['c', '\r']);
const throughChapter = [
  ...toTheEnd, ['x', '\r'], ['\r'], ['\r'], ['b', '\r'], ['b', '\r'], ...toTheEnd, ['q', '\r'],
];

describe('chapters walked page by page, as in the terminal', () => {
  for (const name of chapters) {
    test(name, async () => {
      assert.equal(await walk(name, throughChapter), 0);
    });
  }
});

describe('samples, as in the terminal', () => {
  for (const name of samples) {
    test(name, async () => {
      assert.equal(await walk(name, []), 0);
    });
  }
});

describe('keys, as in the terminal', () => {
  const cases = [
    { how: 'ESC cancels a reply', keys: [['x', 'press:Escape'], ['c', '\r']] },
    { how: 'cursor and function keys are ignored', keys: [['c', 'press:ArrowUp', 'press:F1'], ['\r']] },
    { how: 'BACKSPACE rubs out', keys: [['x', 'press:Backspace'], ['c', '\r']] },
    { how: 'a glyph of the PC is typed, another is ignored', keys: [['\u00e9\u20ac'], ['\r']] },
  ];
  for (const { how, keys } of cases) {
    test(how, async () => {
      assert.equal(await walk(chapters[0], [...keys, ['q', '\r']]), 0);
    });
  }
});

describe('the break', () => {
  const cases = [
    { how: 'Ctrl-C at a prompt', name: chapters[0], steps: [['c', '\r'], ['press:Control+c']] },
    { how: 'Ctrl-C in the middle of a reply', name: chapters[1], steps: [['c', 'x'], ['press:Control+c']] },
    { how: 'Ctrl+Pause', name: chapters[2], steps: [['press:Control+Pause']] },
  ];
  for (const { how, name, steps } of cases) {
    test(`${how} ends ${name} with 255`, async () => {
      assert.equal(await walk(name, steps), 255);
    });
  }

  test('Start again runs the program afresh', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, chapters[0]);
    const first = await screenOf(page);
    await typeKeys(page, ['press:Control+c']);
    assert.equal(await page.evaluate(() => window.course.status), 255);
    assert.match(await page.textContent('#status'), /exit status 255/);
    await page.click('#again');
    await page.waitForFunction(() => window.course.runs === 2 && window.course.waiting, null, { timeout: 10000 });
    assert.deepEqual(await screenOf(page), first);
    await typeKeys(page, ['q', '\r']);
    assert.equal(await page.evaluate(() => window.course.status), 0);
    assert.match(await page.textContent('#status'), /exit status 0/);
    await close(session);
  });
});

// Types lines at pc's prompt (or its debugger's), each then ENTER.
async function typeLines(page, lines) {
  for (const line of lines) await typeKeys(page, [...(line ? [line] : []), '\r']);
}

function screenText(screen) { return screen.rows.join('\n'); }

// The debugger's lines that put `bytes` at 100 and write them as the
// program NAME on the drive.
function debuggerWrites(name, bytes) {
  const hex = (n, width) => n.toString(16).toUpperCase().padStart(width, '0');
  const lines = [];
  for (let i = 0; i < bytes.length; i += 24) {
    lines.push(`E ${hex(0x100 + i, 4)} ${bytes.slice(i, i + 24).map((b) => hex(b, 2)).join(' ')}`);
  }
  lines.push(`N ${name}`, 'R CX', hex(bytes.length, 4), 'W');
  return lines;
}

describe('pc in the browser', { skip: !programs.includes('pc') }, () => {
  // Sessions at pc's prompt, each line then ENTER, compared with pc in the
  // terminal on a fresh drive of its own.
  const sessions = [
    { what: 'the samples fill the screen', lines: ['VONDI', 'KELMO', 'RASTU', 'EXIT'] },
    { what: "chapter 1's debugger session", lines: ['DEBUG', 'R', 'R AX', '2', 'R BX', '3', 'E 100', '1', '',
                                               'E 101', 'D8', '', 'T', 'Q', 'EXIT'] },
    { what: 'typing errors at the prompt', lines: ['NOSUCH', 'TYPE', 'VER', 'EXIT'] },
  ];
  for (const { what, lines } of sessions) {
    test(`${what}, as in the terminal; EXIT ends with 0`, async () => {
      const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'course-web-'));
      try {
        const steps = lines.map((line) => [...(line ? [line] : []), '\r']);
        assert.equal(await walk('pc', steps, ['--drive', path.join(scratch, 'drive-a')]), 0);
      } finally {
        fs.rmSync(scratch, { recursive: true, force: true });
      }
    });
  }

  // A program that waits for a key through DOS (INT 21h 01, echoed) and
  // through the BIOS (INT 16h 00) and prints the second (INT 21h 02): run by
  // the debugger's G to the instruction after INT 16h, where it stops, and
  // at the prompt; each screen as in the terminal.
  test('a program waiting for keys in DOS and the BIOS, under G and at the prompt, as in the terminal', async () => {
    const keysProgram = [0xb4, 0x01, 0xcd, 0x21, 0xb4, 0x00, 0xcd, 0x16, 0x88, 0xc2, 0xb4, 0x02, 0xcd, 0x21, 0xcd, 0x20];
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'course-web-'));
    try {
      const steps = [
        ...['DEBUG', ...debuggerWrites('KEYS.COM', keysProgram), 'G 108'].map((line) => [line, '\r']),
        ['a'], ['b'], ['Q', '\r'], ['KEYS', '\r'], ['c'], ['d'], ['EXIT', '\r'],
      ];
      assert.equal(await walk('pc', steps, ['--drive', path.join(scratch, 'drive-a')]), 0);
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });

  test('VONDI fills rows 1 to 23 with the female sign', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    await typeLines(page, ['VONDI']);
    const screen = await screenOf(page);
    for (let r = 0; r < 23; ++r) assert.equal(screen.rows[r], '\u2640'.repeat(80), `row ${r + 1}`);
    assert.equal(screen.rows[24], 'A>');
    await close(session);
  });

  test('JMP to itself runs until Ctrl-C stops it, and the page stays alive', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    await typeLines(page, ['DEBUG', 'A 100', 'JMP 100', '']);
    const yields = await page.evaluate(() => window.course.yields);
    await page.keyboard.type('G');
    await page.keyboard.press('Enter');
    // Running: the keys taken, and the program letting the page have turns.
    await page.waitForFunction((n) => window.course.pending() === 0 && window.course.yields > n + 20, yields,
                               { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.course.waiting), false);
    const waits = await page.evaluate(() => window.course.waits);
    await page.keyboard.press('Control+c');
    await settle(page, waits);
    const screen = await screenOf(page);
    // The registers where it stopped, and the debugger's dash again.
    const rows = screen.rows.filter((row) => row !== '');
    assert.match(rows.at(-3), /IP=0100/);
    assert.match(rows.at(-2), /^[0-9A-F]{4}:0100 EBFE +JMP +0100$/);
    assert.equal(rows.at(-1), '-');
    assert.equal(screen.column, 2);
    await typeLines(page, ['Q', 'EXIT']);
    assert.equal(await page.evaluate(() => window.course.status), 0);
    await close(session);
  });

  test('a file written with W is still there after a reload; a fresh disk keeps the old one', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    await typeLines(page, ['DEBUG', 'N KEPT.COM', 'A 100', 'INT 20', '', 'R CX', '2', 'W', 'Q']);
    assert.match(screenText(await screenOf(page)), /Writing 0*2 bytes/i);
    // Saved as it stood when pc last waited for a key.
    const waits = await page.evaluate(() => window.course.waits);
    await page.waitForFunction((n) => window.course.savedAsOf >= n, waits, { timeout: 10000 });
    await page.reload();
    await settle(page, 0);
    await typeLines(page, ['DIR KEPT.COM']);
    assert.match(screenText(await screenOf(page)), /KEPT +COM +2/);

    // A fresh disk asks first: No leaves pc as it is.
    await page.click('#fresh');
    assert.equal(await page.isVisible('#fresh-ask'), true);
    await page.click('#fresh-no');
    assert.equal(await page.evaluate(() => window.course.runs), 1);
    await page.click('#fresh');
    await page.click('#fresh-yes');
    await page.waitForFunction(() => window.course.runs === 2 && window.course.waiting, null, { timeout: 10000 });
    assert.match((await screenOf(page)).rows.join(''), /A fresh disk\. The old one is kept in .*drive-a\.old-/);
    await typeLines(page, ['DIR KEPT.COM']);
    assert.doesNotMatch(screenText(await screenOf(page)), /KEPT +COM/);
    // The page never shows the browser's own folder names.
    assert.doesNotMatch(screenText(await screenOf(page)), /web_user|\/home\//);

    // The old drive is listed: a file of it comes down, it comes back, and
    // it can be deleted.
    await page.click('#refresh');
    assert.equal(await page.isVisible('#kept'), true);
    assert.equal((await page.$$('#kept-drives option')).length, 1);
    await page.selectOption('#kept-files', 'KEPT.COM');
    const [kept] = await Promise.all([page.waitForEvent('download'), page.click('#kept-download')]);
    assert.deepEqual([...fs.readFileSync(await kept.path())], [0xcd, 0x20]);
    await page.click('#kept-restore');
    await page.click('#kept-no');
    assert.equal(await page.evaluate(() => window.course.runs), 2);
    await page.click('#kept-restore');
    await page.click('#kept-yes');
    await page.waitForFunction(() => window.course.runs === 3 && window.course.waiting, null, { timeout: 10000 });
    await typeLines(page, ['DIR KEPT.COM']);
    assert.match(screenText(await screenOf(page)), /KEPT +COM +2/);
    // The fresh drive took the kept one's place.
    await page.click('#refresh');
    assert.equal((await page.$$('#kept-drives option')).length, 1);
    assert.deepEqual(await page.$$eval('#kept-files option', (options) => options.some((o) => o.value === 'KEPT.COM')), false);
    await page.click('#kept-delete');
    await page.click('#kept-yes');
    assert.equal(await page.isVisible('#kept'), false);
    await close(session);
  });

  test('a browser without Web Locks is told to open pc in one tab only', async () => {
    const session = await openPage();
    const { page } = session;
    await page.addInitScript(() => { Object.defineProperty(Navigator.prototype, 'locks', { get: () => undefined }); });
    await load(page, 'pc');
    assert.match(await page.textContent('#drive-wait'), /open pc in one tab only/);
    assert.equal(await page.isDisabled('#upload'), false);
    await close(session);
  });

  test('without storage for the page, pc runs on a drive in memory and says nothing will be kept', async () => {
    const session = await openPage();
    const { page } = session;
    await page.addInitScript(() => {
      Object.defineProperty(window, 'indexedDB', { get() { throw new DOMException('refused', 'SecurityError'); } });
    });
    await load(page, 'pc');
    assert.match(await page.textContent('#drive-kept'), /nothing on it will be kept/);
    await typeLines(page, ['DIR MIRKA.COM']);
    assert.match(screenText(await screenOf(page)), /MIRKA +COM/);
    await close(session);
  });

  test('a second tab waits for the drive until the first is closed', async () => {
    const session = await openPage();
    const { context, page } = session;
    await load(page, 'pc');
    const second = await context.newPage();
    await second.goto(`${base}?program=pc`);
    await second.waitForFunction(() => window.course?.heldElsewhere === true, null, { timeout: 10000 });
    assert.match(await second.textContent('#status'), /open in another tab/);
    assert.equal(await second.evaluate(() => window.course.runs), 0);
    // Its drive's controls wait too, and say why.
    for (const control of ['#upload', '#fresh', '#download', '#files']) {
      assert.equal(await second.isDisabled(control), true, control);
    }
    assert.match(await second.textContent('#drive-wait'), /controls wait too/);
    await page.close();
    await settle(second, 0);
    assert.equal(await second.isDisabled('#upload'), false);
    assert.equal(await second.isVisible('#drive-wait'), false);
    assert.match((await screenOf(second)).rows.join('\n'), /^A>$/m);
    await context.close();
    assert.deepEqual(session.errors, []);
  });

  test('a file uploaded is on the drive; a file downloaded is the drive\'s', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    const noteSays = (pattern) => page.waitForFunction((source) => new RegExp(source).test(document.getElementById('drive-note').textContent),
                                                     pattern.source, { timeout: 5000 });
    await page.setInputFiles('#upload', { name: 'hello.txt', mimeType: 'text/plain', buffer: Buffer.from('Hello, drive\r\n') });
    await noteSays(/HELLO\.TXT is on drive A:/);
    await page.click('#screen');
    await typeLines(page, ['TYPE HELLO.TXT']);
    assert.match(screenText(await screenOf(page)), /^Hello, drive$/m);
    await page.setInputFiles('#upload', { name: 'much too long.text', mimeType: 'text/plain', buffer: Buffer.from('x') });
    await noteSays(/no DOS name/);
    // Several at once, by the drive's own rule: a device name is no file.
    await page.setInputFiles('#upload', [
      { name: 'one.txt', mimeType: 'text/plain', buffer: Buffer.from('1') },
      { name: 'con.txt', mimeType: 'text/plain', buffer: Buffer.from('2') },
      { name: 'Two.Bin', mimeType: 'application/octet-stream', buffer: Buffer.from('22') },
    ]);
    await noteSays(/TWO/);
    const note = await page.textContent('#drive-note');
    assert.match(note, /ONE\.TXT is on drive A: now\./);
    assert.match(note, /con\.txt is no DOS name/);
    assert.match(note, /TWO\.BIN is on drive A: now\./);
    // And by a drop on the drive's area.
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File(['dropped'], 'drop.txt'));
      document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await noteSays(/DROP\.TXT is on drive A:/);
    await page.click('#screen');
    await typeLines(page, ['TYPE DROP.TXT']);
    assert.match(screenText(await screenOf(page)), /^dropped/m);

    await page.click('#refresh');
    await page.selectOption('#files', 'MIRKA.COM');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
    assert.equal(download.suggestedFilename(), 'MIRKA.COM');
    const got = fs.readFileSync(await download.path());
    assert.deepEqual(got, fs.readFileSync(path.join(nativeBin, 'disk', 'MIRKA.COM')));
    await close(session);
  });
});


// Lines typed into pc's debugger that print a bell (code 7) and end.
const bellProgram = ['DEBUG', 'E 100 B4 02 B2 07 CD 21 CD 20', 'G', 'Q'];

describe('the page around the screen', () => {
  test('the screen has the PC\'s sixteen colours, black as black', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, chapters[0]);
    const theme = await page.evaluate(() => window.course.term.options.theme);
    const pc = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
                '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff'];
    const names = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'];
    assert.deepEqual([...names, ...names.map((n) => `bright${n[0].toUpperCase()}${n.slice(1)}`)].map((n) => theme[n]), pc);
    assert.equal(theme.background, '#000000');
    // A cell drawn on blue: the colour the PC calls blue.
    await page.evaluate(() => new Promise((resolve) => window.course.term.write('\x1b[44m \x1b[0m', resolve)));
    await page.waitForSelector('.xterm-rows span.xterm-bg-4');
    const blue = await page.evaluate(() => {
      const cell = document.querySelector('.xterm-rows span.xterm-bg-4');
      return cell && getComputedStyle(cell).backgroundColor;
    });
    assert.equal(blue, 'rgb(0, 0, 170)');
    await close(session);
  });

  test('the bell flashes the screen\'s edge as the tone sounds', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    await page.evaluate(() => {
      window.flashes = 0;
      new MutationObserver(() => {
        if (document.getElementById('screen').classList.contains('bell')) window.flashes += 1;
      }).observe(document.getElementById('screen'), { attributes: true });
    });
    await typeLines(page, bellProgram);
    await page.waitForFunction(() => window.flashes === 1, null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.course.bells), 1);
    await page.waitForFunction(() => !document.getElementById('screen').classList.contains('bell'), null, { timeout: 5000 });
    await close(session);
  });

  const sizes = [
    { what: 'a 1920x1080 window', viewport: { width: 1920, height: 1080 } },
    { what: 'an 800x600 window', viewport: { width: 800, height: 600 } },
    { what: 'a phone held upright', viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  ];
  for (const { what, ...options } of sizes) {
    test(`the grid fits ${what} in whole-pixel cells, and fits again on a resize`, async () => {
      const session = await openPage(options);
      const { page } = session;
      await load(page, 'pc');
      const measure = () => page.evaluate(() => {
        const grid = document.querySelector('#screen .xterm-screen').getBoundingClientRect();
        return { font: window.course.fontSize, width: grid.width, height: grid.height, left: grid.left, top: grid.top,
                 innerWidth, innerHeight, scrollWidth: document.scrollingElement.scrollWidth };
      });
      const fits = (m) => {
        assert.ok(m.left + m.width <= m.innerWidth, `the grid's width ${m.width} at ${m.left} fits ${m.innerWidth}`);
        assert.ok(m.scrollWidth <= m.innerWidth, 'no page that scrolls sideways');
        assert.ok(Number.isInteger(m.width / 80) && Number.isInteger(m.height / 25), `whole-pixel cells: ${m.width}x${m.height}`);
      };
      const first = await measure();
      fits(first);
      if (!options.isMobile) assert.ok(first.top + first.height <= first.innerHeight, 'the whole grid in the window');
      if (options.viewport.width === 1920) assert.ok(first.width >= 1500, `a large grid: ${first.width} px wide`);
      // Narrower: a smaller font, and still no sideways scrolling (a phone's
      // grid is at its smallest already).
      if (options.isMobile) {
        await close(session);
        return;
      }
      await page.setViewportSize({ width: Math.round(options.viewport.width * 0.7), height: options.viewport.height });
      await page.waitForFunction((font) => window.course.fontSize < font, first.font, { timeout: 5000 });
      fits(await measure());
      await close(session);
    });
  }

  test('a touch screen gets a bar of the keys it lacks', async () => {
    const session = await openPage({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
    const { page } = session;
    await load(page, 'pc');
    assert.equal(await page.isVisible('#keybar'), true);
    const labels = await page.$$eval('#keybar button', (buttons) => buttons.map((b) => b.textContent));
    for (const key of ['ENTER', 'ESC', 'Break', 'F1', 'F9', 'F10', '\u2191']) assert.ok(labels.includes(key), key);
    // VER, then ENTER from the bar.
    await page.keyboard.type('VER');
    let waits = await page.evaluate(() => window.course.waits);
    await page.tap('#keybar button:text-is("ENTER")');
    await settle(page, waits);
    assert.match(screenText(await screenOf(page)), /version 3\.30/);
    waits = await page.evaluate(() => window.course.waits);
    await page.keyboard.type('DEBUG');
    await page.tap('#keybar button:text-is("ENTER")');
    await settle(page, waits);
    await typeLines(page, ['A 100', 'JMP 100', '']);
    await page.keyboard.type('G');
    await page.tap('#keybar button:text-is("ENTER")');
    await page.waitForFunction(() => window.course.pending() === 0, null, { timeout: 5000 });
    await page.tap('#keybar button:text-is("Break")');
    await page.waitForFunction(() => /^-$/m.test(window.course.term.buffer.active.getLine(window.course.term.buffer.active.cursorY).translateToString(true)), null, { timeout: 5000 });
    await close(session);
  });

  test('a keyboard alone: the screen reader switch is kept, Shift+Tab leaves the screen', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, chapters[0]);
    assert.equal(await page.evaluate(() => window.course.term.options.screenReaderMode), false);
    await page.check('#reader');
    assert.equal(await page.evaluate(() => window.course.term.options.screenReaderMode), true);
    await page.reload();
    await settle(page, 0);
    assert.equal(await page.isChecked('#reader'), true);
    assert.equal(await page.evaluate(() => window.course.term.options.screenReaderMode), true);
    await page.click('#screen');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'copy');
    // Tab alone stays a key of the program: the screen keeps the focus.
    await page.click('#screen');
    await page.keyboard.press('Tab');
    assert.match(await page.evaluate(() => document.activeElement.className), /xterm-helper-textarea/);
    await close(session);
  });

  test('a selection is copied with Ctrl+Shift+C and the Copy button; Ctrl-C stays the break', async () => {
    const session = await openPage();
    const { context, page } = session;
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: base });
    await load(page, chapters[0]);
    const first = (await screenOf(page)).rows[0];
    await page.evaluate(() => window.course.term.selectLines(0, 0));
    await page.keyboard.press('Control+Shift+C');
    await page.waitForFunction(() => window.course.copied, null, { timeout: 5000 });
    assert.equal((await page.evaluate(() => navigator.clipboard.readText())).trimEnd(), first);
    await page.evaluate(() => { window.course.copied = null; window.course.term.selectLines(0, 2); });
    await page.click('#copy');
    await page.waitForFunction(() => window.course.copied, null, { timeout: 5000 });
    await page.click('#screen');
    await typeKeys(page, ['press:Control+c']);
    assert.equal(await page.evaluate(() => window.course.status), 255);
    await close(session);
  });

  test('the cursor does not blink for one who asks for less motion', async () => {
    const session = await openPage({ reducedMotion: 'reduce' });
    const { page } = session;
    await load(page, chapters[0]);
    assert.equal(await page.evaluate(() => window.course.term.options.cursorBlink), false);
    await close(session);
  });

  test('the index is not shown while a program loads: one line says it loads', async () => {
    const session = await openPage();
    const { page } = session;
    let release = null;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route(`**/${siteData.files['chapter01.wasm']}`, async (route) => { await held; await route.continue(); });
    await page.goto(`${base}?program=chapter01`);
    await page.waitForSelector('#loading', { state: 'visible' });
    assert.equal(await page.textContent('#loading'), 'Loading chapter01\u2026');
    assert.equal(await page.isVisible('#list'), false);
    release();
    await settle(page, 0);
    assert.equal(await page.isVisible('#loading'), false);
    await close(session);
    // The widget's script names no source map the site does not have.
    assert.doesNotMatch(fs.readFileSync(siteFile('xterm.mjs'), 'utf8'), /sourceMappingURL/);
  });
});

describe('every failure said, with a Reload button', () => {
  // The page must say it plainly and offer Reload; the errors behind it
  // (a failed request, an error in the page) are expected here.
  async function failing(setUp, name, pattern, options = {}) {
    const { context, page } = await openPage(options);
    await setUp(page);
    await page.goto(`${base}?program=${name}`);
    await page.waitForSelector('#failure', { state: 'visible', timeout: 10000 });
    assert.match(await page.textContent('#failure-text'), pattern);
    assert.equal(await page.isVisible('#reload'), true);
    assert.equal(await page.isVisible('#list'), false);
    await context.close();
  }
  const missing = (file) => (page) => page.route(`**/${siteData.files[file]}`, (route) => route.fulfill({ status: 404, body: 'gone' }));
  const cases = [
    { what: 'a missing program script', setUp: missing('chapter01.js'), name: 'chapter01',
      pattern: /chapter01 could not start\. chapter01\.[0-9a-f]+\.js, the program's script, could not be loaded/ },
    { what: 'a missing wasm', setUp: missing('chapter01.wasm'), name: 'chapter01', pattern: /chapter01\.[0-9a-f]+\.wasm could not be loaded: the server answered 404/ },
    { what: 'a missing pc.data', setUp: missing('pc.data'), name: 'pc', pattern: /pc\.[0-9a-f]+\.data could not be loaded: the server answered 404/ },
    { what: 'no WebAssembly', setUp: (page) => page.addInitScript(() => { delete window.WebAssembly; }), name: 'chapter01',
      pattern: /cannot run WebAssembly/ },
  ];
  for (const { what, setUp, name, pattern } of cases) {
    test(what, async () => { await failing(setUp, name, pattern); });
  }

  test('JavaScript off', async () => {
    const { context, page } = await openPage({ javaScriptEnabled: false });
    await page.goto(`${base}?program=chapter01`);
    assert.match(await page.textContent('noscript'), /JavaScript, which is off here/);
    await context.close();
  });

  test('an error thrown while a program runs stops it, and the page says so', async () => {
    const { context, page } = await openPage();
    await load(page, 'pc');
    // The next thing the program draws fails inside the page.
    await page.evaluate(() => { window.course.term.write = () => { throw new Error('the widget broke'); }; });
    await page.keyboard.type('V');
    await page.waitForSelector('#failure', { state: 'visible', timeout: 10000 });
    assert.match(await page.textContent('#failure-text'), /pc stopped on an error inside the page \(.*the widget broke\)/);
    await context.close();
  });
});


describe('offline after one visit', () => {
  test('a chapter and pc load with the network off, and pc keeps its drive', async () => {
    const session = await openPage();
    const { context, page } = session;
    await load(page, 'chapter03');
    const first = await screenOf(page);
    // Once the service worker has the page, a visit goes through it.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
    await page.reload();
    await settle(page, 0);
    await load(page, 'pc');
    await typeLines(page, ['DEBUG', 'N OFFLINE.COM', 'A 100', 'INT 20', '', 'R CX', '2', 'W', 'Q']);
    const waits = await page.evaluate(() => window.course.waits);
    await page.waitForFunction((n) => window.course.savedAsOf >= n, waits, { timeout: 10000 });

    await context.setOffline(true);
    await load(page, 'chapter03');
    assert.deepEqual(await screenOf(page), first);
    await load(page, 'pc');
    await typeLines(page, ['DIR OFFLINE.COM']);
    assert.match(screenText(await screenOf(page)), /OFFLINE +COM +2/);
    await context.setOffline(false);
    await close(session);
  });

  test('the site is installable: a manifest and a service worker', async () => {
    const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.start_url, './');
    assert.ok(manifest.icons.length > 0);
    const index = fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8');
    assert.match(index, /<link rel="manifest" href="manifest\.webmanifest">/);
    // Every file but the page, the worker and the manifest's own carries
    // its content's hash, and the worker knows this build's files.
    const worker = fs.readFileSync(path.join(siteDir, 'sw.js'), 'utf8');
    for (const [plain, stamped] of Object.entries(siteData.files)) {
      assert.match(stamped, /\.[0-9a-f]{10}\./, plain);
      assert.ok(worker.includes(`"${stamped}"`), stamped);
    }
  });
});

describe('the index', () => {
  test('lists the programs in course order, each with what it teaches, each a link', async () => {
    const session = await openPage();
    const { page } = session;
    await page.goto(base);
    const items = await page.$$eval('ol.programs li', (lis) => lis.map((li) => ({
      text: li.textContent, href: li.querySelector('a').getAttribute('href') })));
    assert.deepEqual(items.map((item) => item.href), programs.map((name) => `?program=${name}`));
    const listed = fs.readFileSync(path.join(import.meta.dirname ?? path.dirname(new URL(import.meta.url).pathname),
                                             '../../programs.txt'), 'utf8')
      .split('\n').filter((line) => line && !line.startsWith('#'))
      .map((line) => line.match(/^(\S+)\s+(.*\S)\s*$/));
    for (const [i, item] of items.entries()) {
      const entry = listed.find((match) => match[1] === programs[i]);
      assert.equal(item.text, `${entry[1]} ${entry[2]}`);
    }
    await page.click(`a[href="?program=${chapters[0]}"]`);
    await settle(page, 0);
    assert.match((await screenOf(page)).rows[0], /\u2642/);
    await close(session);
  });

  test('an unknown program gets the list and a note', async () => {
    const session = await openPage();
    const { page } = session;
    await page.goto(`${base}?program=nosuch`);
    await page.waitForSelector('#unknown:not([hidden])');
    assert.match(await page.textContent('#unknown'), /no program named "nosuch"/);
    assert.equal(await page.isVisible('#list'), true);
    await close(session);
  });
});

describe('a chapter beside pc', () => {
  // Until the program in a frame waits for a key (or has ended).
  async function settleFrame(frame) {
    await frame.waitForFunction(() => {
      const c = window.course;
      return c && (c.waiting || c.ended || c.error);
    }, null, { timeout: 20000 });
  }
  async function openStudy(page, width, height) {
    await page.setViewportSize({ width, height });
    await page.goto(`${base}?study=chapter03`);
    const chapter = await (await page.waitForSelector('iframe[title="chapter03"]', { state: 'attached' })).contentFrame();
    const pc = await (await page.waitForSelector('iframe[title="pc"]', { state: 'attached' })).contentFrame();
    await settleFrame(chapter);
    await settleFrame(pc);
    return { chapter, pc };
  }
  const panes = (page) => page.$$eval('#study .pane', (all) => all.map((pane) => {
    const r = pane.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, width: r.width, visible: !pane.hidden };
  }));
  const noSidewaysScroll = (page) => page.evaluate(
    () => document.documentElement.scrollWidth <= document.documentElement.clientWidth);

  test('side by side on a wide screen, each scaled into its half', async () => {
    const session = await openPage();
    const { page } = session;
    const { chapter, pc } = await openStudy(page, 1600, 900);
    assert.match((await screenOf(chapter)).rows[0], /\u2642/);
    assert.ok((await screenOf(pc)).rows.includes('A>'));
    const [left, right] = await panes(page);
    assert.ok(left.visible && right.visible);
    assert.ok(left.right <= right.left, 'the chapter left of pc');
    assert.equal(left.top, right.top);
    assert.ok(left.width < 800 && right.width < 800, 'each within its half');
    assert.ok(await noSidewaysScroll(page));
    // Keys typed into a frame reach its program alone.
    await page.click('iframe[title="chapter03"]');
    const waits = await chapter.evaluate(() => window.course.waits);
    await page.keyboard.type('c');
    await page.keyboard.press('Enter');
    await chapter.waitForFunction((n) => window.course.waiting && window.course.waits > n, waits);
    assert.match((await screenOf(chapter)).rows[23], /GO BACK A PAGE/);
    assert.ok((await screenOf(pc)).rows.includes('A>'));
    await close(session);
  });

  test('one at a time with a switch on a narrow, upright screen', async () => {
    const session = await openPage();
    const { page } = session;
    await openStudy(page, 700, 1000);
    let [chapter, pc] = await panes(page);
    assert.ok(chapter.visible && !pc.visible);
    assert.ok(chapter.width <= 700);
    assert.ok(await noSidewaysScroll(page));
    await page.click('#study .switch button:has-text("pc")');
    [chapter, pc] = await panes(page);
    assert.ok(!chapter.visible && pc.visible);
    assert.ok(await noSidewaysScroll(page));
    await close(session);
  });

  test('pc keeps the place in the course across a reload', async () => {
    const session = await openPage();
    const { page } = session;
    await load(page, 'pc');
    await typeKeys(page, ['press:F9']);
    assert.match((await screenOf(page)).rows[0], /TORVA/);
    await typeKeys(page, ['c', '\r']);
    const second = (await screenOf(page)).rows;
    await typeKeys(page, ['press:F9']);
    assert.ok((await screenOf(page)).rows.includes('A>'));
    await page.evaluate(() => new Promise((resolve) => {
      const check = () => (window.course.savedAsOf >= window.course.waits ? resolve() : setTimeout(check, 20));
      check();
    }));
    await load(page, 'pc');
    await typeKeys(page, ['press:F9']);
    assert.deepEqual((await screenOf(page)).rows, second);
    await typeKeys(page, ['q', '\r']);
    await close(session);
  });

  test('the index offers each chapter beside pc, where the exercises are typed', async () => {
    const session = await openPage();
    const { page } = session;
    await page.goto(base);
    const links = await page.$$eval('ol.study a', (all) => all.map((a) => a.getAttribute('href')));
    assert.deepEqual(links, chapters.map((name) => `?study=${name}`));
    assert.match(await page.textContent('#study-offer'), /pc is where the exercises are typed/);
    await close(session);
  });
});

// nasm's bytes of bench/programs/sieve.asm (as in bench/cpu_bench.cpp),
// with 800 rounds in its word at 0102: about 111 million instructions.
const sieveBytes = [
  0xeb, 0x02, 0x20, 0x03, 0x8b, 0x2e, 0x02, 0x01, 0xfc, 0xbf, 0x00, 0x40, 0xb9, 0xff, 0x1f, 0xb0, 0x01, 0xf3, 0xaa,
  0x31, 0xdb, 0x31, 0xd2, 0x80, 0xbf, 0x00, 0x40, 0x00, 0x74, 0x1b, 0x89, 0xd8, 0x01, 0xc0, 0x83, 0xc0, 0x03, 0x89,
  0xde, 0x01, 0xc6, 0x81, 0xfe, 0xff, 0x1f, 0x73, 0x09, 0xc6, 0x84, 0x00, 0x40, 0x00, 0x01, 0xc6, 0xeb, 0xf1, 0x42,
  0x43, 0x81, 0xfb, 0xff, 0x1f, 0x72, 0xd7, 0x89, 0x16, 0x00, 0x30, 0x4d, 0x75, 0xc1, 0xcd, 0x20];

describe('measured', () => {
  test('a compute program in pc, in the page and in the terminal', { skip: !programs.includes('pc') }, async () => {
    const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'course-web-'));
    try {
      const runs = 3;
      const lines = ['DEBUG', ...debuggerWrites('SIEVE.COM', sieveBytes), 'Q', ...Array(runs).fill('SIEVE'), 'EXIT'];
      const steps = lines.map((line) => [line, '\r']);
      const timed = { page: [], native: [] };
      assert.equal(await walk('pc', steps, ['--drive', path.join(scratch, 'drive-a')], timed), 0);
      const first = lines.indexOf('SIEVE');
      const page = timed.page.slice(first, first + runs), native = timed.native.slice(first, first + runs);
      assert.ok([...page, ...native].every((ms) => ms > 0), `times: ${page} ${native}`);
      measured.computeMs = { page: median(page), native: median(native), runs };
    } finally {
      fs.rmSync(scratch, { recursive: true, force: true });
    }
  });

  // The CPU's bench built as pc's wasm is built (web/CMakeLists.txt) against
  // the native build's, on the sieve: runs taken in turn, so that a machine
  // busy with other work slows each alike, and the median of each. Node's V8
  // gives a function of more than 8192 virtual registers a simpler register
  // allocator than its own best, and the build keeps the CPU's Run below
  // that (web/flags.cmake): the bench runs again in node with the best one
  // forced (where this node has the switch for it), which shows when Run has
  // grown past it, and in a page of chromium, as the browser runs it.
  const benchArgs = ['0.5', '5', 'sieve'];
  const benchRuns = 3;
  const benchSeconds = (output) => {
    const line = output.match(/^sieve +([\d.]+) +([\d.]+)/m);
    assert.ok(line, output);
    return Number(line[2]);
  };
  const runSeconds = (command, args) => {
    const run = spawnSync(command, args, { encoding: 'utf8', timeout: 300000 });
    if (run.status !== 0 && /bad option/.test(run.stderr)) return null;  // a node without the switch
    assert.equal(run.status, 0, `${command}: ${run.stdout}${run.stderr}`);
    return benchSeconds(run.stdout);
  };
  const nativeBenchSeconds = () => runSeconds(path.join(nativeBin, 'bench', 'cpu_bench'), benchArgs);

  test('the 8086 in node against the native one', { skip: !process.env.COURSE_NODE_BENCH }, () => {
    const bench = process.env.COURSE_NODE_BENCH;
    const times = { node: [], nodeBest: [], native: [] };
    for (let run = 0; run < benchRuns; ++run) {
      times.node.push(runSeconds(process.execPath, ['--no-experimental-fetch', bench, ...benchArgs]));
      times.nodeBest.push(runSeconds(process.execPath,
        ['--no-experimental-fetch', '--no-turbo-use-mid-tier-regalloc-for-huge-functions', bench, ...benchArgs]));
      times.native.push(nativeBenchSeconds());
    }
    measured.nodeCpu = {
      node: median(times.node),
      nodeBest: times.nodeBest.includes(null) ? null : median(times.nodeBest),
      native: median(times.native),
      runs: benchRuns,
    };
  });

  // The same build in a page of its own (the site's server is not asked:
  // the page and the bench's two files are handed over by the test), its
  // lines of output gathered in the page.
  test('the 8086 in chromium against the native one', { skip: !process.env.COURSE_NODE_BENCH }, async () => {
    const bench = process.env.COURSE_NODE_BENCH;
    const origin = `${base}cpu-bench/`;
    const times = { page: [], native: [] };
    for (let run = 0; run < benchRuns; ++run) {
      const session = await openPage();
      const { page } = session;
      await page.route(`${origin}**`, (route) => {
        const name = new URL(route.request().url()).pathname.slice('/cpu-bench/'.length);
        if (name === '') {
          return route.fulfill({ contentType: 'text/html', body: '<!doctype html><script>var Module = { arguments: '
            + `${JSON.stringify(benchArgs)}, print: (line) => { (window.benchLines ??= []).push(line); } };</script>`
            + `<script src="${path.basename(bench)}"></script>` });
        }
        const file = name === path.basename(bench) ? bench : bench.replace(/\.js$/, '.wasm');
        return route.fulfill({ path: file, contentType: file.endsWith('.wasm') ? 'application/wasm' : 'text/javascript' });
      });
      await page.goto(origin);
      await page.waitForFunction(() => window.benchLines?.some((line) => line.startsWith('(x ours')), null,
                                 { timeout: 300000 });
      times.page.push(benchSeconds((await page.evaluate(() => window.benchLines)).join('\n')));
      await close(session);
      times.native.push(nativeBenchSeconds());
    }
    measured.pageCpu = { page: median(times.page), native: median(times.native), runs: benchRuns };
  });

  test('navigation to the first screen, over 10 fresh loads', async () => {
    for (let i = 0; i < 10; ++i) {
      const session = await openPage();
      const { page } = session;
      const bodies = [];
      page.on('response', (response) => bodies.push(response.body().catch(() => Buffer.alloc(0))));
      await load(page, 'chapter07');
      measured.firstScreenMs.push(await page.evaluate(() => window.course.firstWaitMs));
      if (i === 0) {
        const all = await Promise.all(bodies);
        measured.transferBytes = all.reduce((a, b) => a + b.length, 0);
        // As a static host would serve them: each file compressed.
        measured.gzipBytes = all.reduce((a, b) => a + zlib.gzipSync(b, { level: 9 }).length, 0);
        measured.brotliBytes = all.reduce((a, b) => a + zlib.brotliCompressSync(b).length, 0);
      }
      await typeKeys(page, ['q', '\r']);
      await close(session);
    }
  });

  test('the processor an idle prompt costs, once the cursor stops blinking', async () => {
    const session = await openPage();
    const { context, page } = session;
    await load(page, 'pc');
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    await page.waitForFunction(() => window.course.term.options.cursorBlink === false, null, { timeout: 10000 });
    const busy = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const before = await busy();
    const started = performance.now();
    await new Promise((resolve) => setTimeout(resolve, 3000));
    measured.idleCpu = (await busy() - before) / ((performance.now() - started) / 1000);
    await close(session);
  });
});

function median(values) {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function makeReport() {
  const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
  const wasm = programs.map((name) => [name, fs.statSync(siteFile(`${name}.wasm`)).size]);
  const largest = wasm.filter(([name]) => chapters.includes(name)).reduce((a, b) => (b[1] > a[1] ? b : a));
  const ms = (value) => (value === null ? 'not measured' : `${value.toFixed(1)} ms`);
  return [
    'The site, measured in headless chromium over loopback:',
    `  wasm per program: ${wasm.map(([name, size]) => `${name} ${kb(size)}`).join(', ')}`,
    `  largest wasm of a chapter: ${largest[0]}, ${kb(largest[1])}`,
    `  first visit to chapter07: ${measured.transferBytes === null ? 'not measured' : `${kb(measured.transferBytes)} as served here, `
      + `${kb(measured.gzipBytes)} gzipped, ${kb(measured.brotliBytes)} with brotli, as a static host would serve it`}`,
    `  processor at an idle A> prompt: ${measured.idleCpu === null ? 'not measured' : `${(measured.idleCpu * 100).toFixed(2)}% of a core`}`,
    `  navigation to the first screen waiting for a key, median of ${measured.firstScreenMs.length}: ${ms(median(measured.firstScreenMs))}`,
    `  typed reply to the next screen drawn, median of ${measured.replyMs.length}: ${ms(median(measured.replyMs))}`,
    `  a compute program in pc (the sieve of bench/programs as SIEVE.COM), from ENTER to the prompt again: ${
      measured.computeMs === null ? 'not measured'
        : `median of ${measured.computeMs.runs}: ${ms(measured.computeMs.page)} here, ${ms(measured.computeMs.native)} in the terminal, `
          + `${(measured.computeMs.page / measured.computeMs.native).toFixed(2)} times the native time`}`,
    `  the 8086 in node, built as pc's wasm is (cpu_bench, the sieve): ${
      measured.nodeCpu === null ? 'not measured'
        : `median of ${measured.nodeCpu.runs}: ${measured.nodeCpu.node.toFixed(3)} s, native ${measured.nodeCpu.native.toFixed(3)} s, `
          + `${(measured.nodeCpu.node / measured.nodeCpu.native).toFixed(2)} times the native time`}`,
    `  the same with node's best register allocator for the CPU's Run, as the browsers have it: ${
      measured.nodeCpu?.nodeBest == null ? 'not measured (this node has no other)'
        : `${measured.nodeCpu.nodeBest.toFixed(3)} s, `
          + `${(measured.nodeCpu.nodeBest / measured.nodeCpu.native).toFixed(2)} times the native time`}`,
    `  the 8086 in chromium, the same build in a page: ${
      measured.pageCpu === null ? 'not measured'
        : `median of ${measured.pageCpu.runs}: ${measured.pageCpu.page.toFixed(3)} s, native ${measured.pageCpu.native.toFixed(3)} s, `
          + `${(measured.pageCpu.page / measured.pageCpu.native).toFixed(2)} times the native time`}`,
    '',
  ].join('\n');
}
