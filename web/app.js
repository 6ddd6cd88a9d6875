// The control page: every wall at a glance, one wall to drive, and the
// bytes on the line. What the page shows comes from the service's event
// stream; a unit's answer fetches that wall's units once per burst.
import * as api from './api.js';
import { groupOf, inputCode, InputLabels, unitAt, unitsOf, WallPainter } from './grid.js';

const $ = (id) => document.getElementById(id);
const TrafficKept = 500;

const state = {
  signedIn: false,
  walls: new Map(), // name -> wall record, in the wall file's order
  view: { kind: 'fleet', wall: '' },
  online: false,
  firstDrawn: false,
  dirty: new Set(),
  frame: 0,
  measures: 0, // performance entries made since they were last cleared
  stream: null,
  traffic: null,
  trafficPaused: false,
  loading: null,
};

function newWall(w) {
  return {
    name: w.name,
    columns: w.columns,
    rows: w.rows,
    link: w.link,
    linkText: w.linkText,
    timer: w.timer,
    schedule: w.schedule || null,
    draft: null, // the schedule being edited here: {on, off, mode}, or null
    units: [],
    running: new Map(), // id -> {text, started}
    mine: [], // IDs this page sent that have not ended, oldest first
    cancelled: new Set(), // IDs the operator cancelled here
    result: '',
    groups: shownGroups(w.groups),
    current: 1,
    selected: new Set(),
    band: null,
    fetching: false,
    refetch: false,
    eventAt: 0,
    tile: null,
  };
}

// The groups the service says the wall shows, as the page keeps them.
function shownGroups(list) {
  return (list || []).map((g) => ({ first: g.first, last: g.last, input: g.input }));
}

// ---------------------------------------------------------------- words

function linkWords(w) {
  if (w.link === 'connected') return 'link up';
  if (w.link === 'lost') return 'link lost';
  if (w.link === 'no peer') return 'no link yet';
  return w.link || 'link unknown';
}
function linkClass(w) {
  return w.link === 'connected' ? 'connected' : w.link === 'lost' ? 'lost' : w.link === 'no peer' ? 'nopeer' : 'unknown';
}
function powerSummary(w) {
  let on = 0;
  let off = 0;
  let unknown = 0;
  for (const u of w.units) {
    if (u.power === true) ++on;
    else if (u.power === false) ++off;
    else ++unknown;
  }
  if (w.units.length === 0) return 'power not known yet';
  const parts = [];
  if (on) parts.push(`${on} on`);
  if (off) parts.push(`${off} off`);
  if (unknown) parts.push(`${unknown} not known`);
  return 'Power: ' + parts.join(', ');
}
function silentUnits(w) {
  return w.units.filter((u) => u.silent).map((u) => u.id);
}
function busyWords(w) {
  if (w.running.size === 0 && w.mine.length === 0) return 'Idle';
  const running = [...w.running.values()].map((r) => r.text).filter(Boolean);
  const waiting = w.mine.filter((id) => !w.running.has(id)).length;
  let text = running.length ? 'Busy: ' + running.join(', ') : 'Busy';
  if (waiting) text += `; ${waiting} waiting`;
  return text;
}
function heardWords(ms) {
  if (!ms) return 'never';
  const ago = Math.max(0, Math.round((Date.now() - ms) / 1000));
  if (ago < 60) return `${ago} s ago`;
  if (ago < 3600) return `${Math.round(ago / 60)} min ago`;
  return new Date(ms).toLocaleString();
}

// ---------------------------------------------------------------- drawing

function unitCodes(w) {
  const out = new Array(w.columns * w.rows);
  for (const u of w.units) {
    if (u.id >= 1 && u.id <= out.length) {
      out[u.id - 1] = { input: u.input ? inputCode(u.input) : -1, power: u.power, silent: u.silent };
    }
  }
  return out;
}

// A canvas's shown size: read for every canvas of a frame before anything
// is written, so that the frame lays the page out once, not once a wall.
function canvasSize(canvas) {
  const width = canvas.clientWidth || 455;
  return { width, height: canvas.clientHeight || Math.round((width * 325) / 455) };
}

// Sizes a canvas to its shown size on this screen, so that lines stay
// sharp on a 4K wall screen and small on a phone.
function fitCanvas(canvas, size) {
  const ratio = window.devicePixelRatio || 1;
  const width = Math.round(size.width * ratio);
  const height = Math.round(size.height * ratio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  return { ctx, width: size.width, height: size.height };
}

// Writes only what changed: a text set again costs a layout all the same.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function drawTile(w, size) {
  const t = w.tile;
  if (!t) return;
  setText(t.link, linkWords(w));
  t.link.className = 'link ' + linkClass(w);
  setText(t.power, powerSummary(w));
  setText(t.busy, busyWords(w));
  const silent = silentUnits(w);
  setText(t.silent, silent.length ? `Silent: ${silent.join(', ')}` : 'No silent units');
  const label = `${w.name}: ${linkWords(w)}, ${powerSummary(w)}, ${busyWords(w)}, ${t.silent.textContent}`;
  if (t.anchor.getAttribute('aria-label') !== label) t.anchor.setAttribute('aria-label', label);
  const { ctx, width, height } = fitCanvas(t.canvas, size);
  t.painter.draw(ctx, width, height, w, unitCodes(w), w.groups, {});
}

let wallLayout = null;
const gridPainter = new WallPainter();

function drawWallView(w, size) {
  setText($('wall-h'), w.name);
  const link = $('wall-link');
  setText(link, w.link === 'connected' ? `Link up: ${w.linkText}` : `The link is gone (${linkWords(w)}): ${w.linkText}`);
  link.className = 'link ' + linkClass(w);
  const canvas = $('grid');
  const { ctx, width, height } = fitCanvas(canvas, size);
  wallLayout = gridPainter.draw(ctx, width, height, w, unitCodes(w), w.groups, {
    labels: true,
    current: w.current,
    selected: w.selected,
    band: w.band,
  });
  canvas.setAttribute(
    'aria-label',
    `Grid of ${w.name}, ${w.columns} by ${w.rows} units; the unit table below lists each one.`,
  );
  const cur = w.units.find((u) => u.id === w.current);
  $('grid-current').textContent = `Current unit: ${w.current}` + (cur ? ` (${unitWords(cur)})` : '');
  $('sel-count').textContent = String(w.selected.size);
  // The groups in words, for whoever does not see the grid.
  $('grid-groups').textContent = w.groups.length
    ? 'Groups: ' + w.groups.map((g) => `${g.first}–${g.last} ${InputLabels[g.input] || g.input}`).join('; ')
    : 'No groups: every unit on its own.';
  drawSchedule(w);
  drawProgress(w);
  drawUnitTable(w);
}

function drawSchedule(w) {
  const s = w.schedule || { powerOn: [], powerOff: [], mode: '' };
  const none = 'none';
  $('sched-on').textContent = s.powerOn.length ? s.powerOn.join(', ') : none;
  $('sched-off').textContent = s.powerOff.length ? s.powerOff.join(', ') : none;
  $('sched-mode').textContent = s.mode === 'daily' ? 'every day' : s.mode === 'once' ? 'once, then done' : '–';
  $('sched-state').textContent = w.timer || '–';
  $('sched-from').textContent = s.from === 'api' ? 'changed through the API (novud keeps them)' : 'the wall file';
  $('sched-fixed').hidden = Boolean(s.changeable);
  $('sched-form').hidden = !s.changeable;
  if (!s.changeable) return;
  const d = w.draft || { on: s.powerOn, off: s.powerOff, mode: s.mode };
  for (const [row, times, words] of [['on', d.on, 'power on'], ['off', d.off, 'power off']]) {
    const list = $(`sched-${row}-list`);
    const key = times.join(',');
    // Made again only when it changed, so that the focus stays where it is.
    if (list.dataset.key === key && list.dataset.wall === w.name) continue;
    const focused = document.activeElement && list.contains(document.activeElement);
    list.dataset.key = key;
    list.dataset.wall = w.name;
    list.replaceChildren(
      ...times.map((t, i) => {
        const li = document.createElement('li');
        const remove = document.createElement('button');
        remove.type = 'button';
        remove.textContent = 'Remove';
        remove.dataset.row = row;
        remove.dataset.index = String(i);
        remove.setAttribute('aria-label', `Remove ${words} ${t}`);
        li.append(t, remove);
        return li;
      }),
    );
    if (focused) (list.querySelector('button') || $(`sched-${row}-hour`)).focus();
  }
  for (const radio of document.querySelectorAll('input[name="sched-mode"]')) radio.checked = radio.value === d.mode;
  $('sched-undo').disabled = !w.draft;
  // Set only when it changes: an alert is said again each time it is set.
  const message = $('sched-message');
  if (message.textContent !== (w.scheduleMessage || '')) message.textContent = w.scheduleMessage || '';
  message.className = w.scheduleSaved ? 'saved' : 'error';
}

// The schedule being edited, made from what the service said on the first change.
function draftOf(w) {
  if (!w.draft) {
    const s = w.schedule || { powerOn: [], powerOff: [], mode: 'once' };
    w.draft = { on: [...s.powerOn], off: [...s.powerOff], mode: s.mode || 'once' };
  }
  return w.draft;
}

function fillTimeLists() {
  const two = (n) => String(n).padStart(2, '0');
  for (const row of ['on', 'off']) {
    const hour = $(`sched-${row}-hour`);
    const minute = $(`sched-${row}-minute`);
    hour.replaceChildren(new Option('--', ''), ...Array.from({ length: 24 }, (_, h) => new Option(two(h), two(h))));
    minute.replaceChildren(new Option('--', ''), ...Array.from({ length: 60 }, (_, m) => new Option(two(m), two(m))));
  }
}

// The timer control's rules: ten times a list at most, no time twice in a
// list, with its own words; the service judges them again.
function addTime(w, row) {
  w.scheduleSaved = false;
  const hour = $(`sched-${row}-hour`).value;
  const minute = $(`sched-${row}-minute`).value;
  if (!hour || !minute) {
    w.scheduleMessage = 'Choose an hour and a minute first.';
    return;
  }
  const list = draftOf(w)[row];
  const time = `${hour}:${minute}`;
  if (list.length >= 10) {
    w.scheduleMessage = 'Number Of Timer Set Max 10 !';
  } else if (list.includes(time)) {
    w.scheduleMessage = 'Already Exist Same Time!';
  } else {
    list.push(time);
    w.scheduleMessage = '';
  }
}

function wireSchedule() {
  fillTimeLists();
  const form = $('sched-form');
  for (const row of ['on', 'off']) {
    $(`sched-${row}-add`).addEventListener('click', () => {
      const w = shownWall();
      if (!w) return;
      addTime(w, row);
      markDirty(w);
    });
    $(`sched-${row}-clear`).addEventListener('click', () => {
      const w = shownWall();
      if (!w) return;
      draftOf(w)[row] = [];
      markDirty(w);
    });
    $(`sched-${row}-list`).addEventListener('click', (ev) => {
      const w = shownWall();
      const button = ev.target.closest('button');
      if (!w || !button) return;
      draftOf(w)[row].splice(Number(button.dataset.index), 1);
      markDirty(w);
    });
  }
  for (const radio of document.querySelectorAll('input[name="sched-mode"]')) {
    radio.addEventListener('change', () => {
      const w = shownWall();
      if (!w || !radio.checked) return;
      draftOf(w).mode = radio.value;
      markDirty(w);
    });
  }
  $('sched-undo').addEventListener('click', () => {
    const w = shownWall();
    if (!w) return;
    w.draft = null;
    w.scheduleMessage = '';
    markDirty(w);
  });
  form.addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const w = shownWall();
    if (!w) return;
    const d = draftOf(w);
    try {
      const r = await api.schedule(w.name, { powerOn: d.on, powerOff: d.off, mode: d.mode });
      if (r.ok) {
        w.schedule = r.data.schedule;
        w.timer = r.data.timer;
        w.draft = null;
        w.scheduleMessage = `Saved. ${r.data.timer}`;
        w.scheduleSaved = true;
      } else {
        w.scheduleMessage = `Refused: ${r.data.error || r.status}`;
        w.scheduleSaved = false;
      }
    } catch (e) {
      if (e instanceof api.SignedOut) return showSignIn('The session has ended; sign in again.');
      w.scheduleMessage = 'The service cannot be reached.';
      w.scheduleSaved = false;
    }
    markDirty(w);
  });
}

function unitWords(u) {
  if (u.silent) return 'silent';
  const power = u.power === true ? 'on' : u.power === false ? 'off' : 'power not known';
  return `${power}, ${u.input ? InputLabels[u.input] : 'input not known'}`;
}

function drawProgress(w) {
  const text = $('progress-text');
  const cancel = $('cancel');
  const own = w.mine[0];
  const runningIds = [...w.running.keys()];
  const target = runningIds[0] || own;
  text.textContent = busyWords(w) === 'Idle' ? 'Idle.' : busyWords(w) + '.';
  cancel.hidden = !target;
  cancel.dataset.id = target || '';
  $('result').textContent = w.result;
}

function drawUnitTable(w) {
  const body = $('units').tBodies[0];
  const count = w.columns * w.rows;
  while (body.rows.length > count) body.deleteRow(-1);
  while (body.rows.length < count) {
    const id = body.rows.length + 1;
    const row = body.insertRow();
    const pick = document.createElement('input');
    pick.type = 'checkbox';
    pick.id = `pick-${id}`;
    pick.setAttribute('aria-label', `Select unit ${id}`);
    pick.addEventListener('change', () => {
      const wall = shownWall();
      if (!wall) return;
      if (pick.checked) wall.selected.add(id);
      else wall.selected.delete(id);
      markDirty(wall);
    });
    row.insertCell().append(pick);
    const unit = document.createElement('th');
    unit.scope = 'row';
    row.append(unit);
    for (let i = 0; i < 5; ++i) row.insertCell();
  }
  const byId = new Map(w.units.map((u) => [u.id, u]));
  for (let id = 1; id <= count; ++id) {
    const row = body.rows[id - 1];
    const u = byId.get(id) || { id };
    const rowClass = u.silent ? 'silent' : '';
    if (row.className !== rowClass) row.className = rowClass;
    row.cells[0].firstChild.checked = w.selected.has(id);
    setText(row.cells[1], id === w.current ? `${id} (current)` : String(id));
    setText(row.cells[2], u.power === true ? 'on' : u.power === false ? 'off' : '–');
    setText(row.cells[3], u.input ? InputLabels[u.input] : '–');
    setText(row.cells[4], u.temperature === null || u.temperature === undefined ? '–' : `${u.temperature} °C`);
    setText(row.cells[5], u.silent ? 'silent' : u.lastHeardMs ? 'answers' : 'not asked yet');
    setText(row.cells[6], heardWords(u.lastHeardMs));
  }
}

function markDirty(w) {
  state.dirty.add(w.name);
  if (!state.frame) state.frame = requestAnimationFrame(drawDirty);
}

function drawDirty() {
  state.frame = 0;
  const started = performance.now();
  const shown = shownWall();
  const walls = [...state.dirty].map((name) => state.walls.get(name)).filter(Boolean);
  state.dirty.clear();
  // Every size first, then every write.
  const tiles = $('fleet').hidden ? [] : walls.filter((w) => w.tile);
  const sizes = tiles.map((w) => canvasSize(w.tile.canvas));
  const gridSize = shown && walls.includes(shown) ? canvasSize($('grid')) : null;
  tiles.forEach((w, i) => drawTile(w, sizes[i]));
  if (gridSize) drawWallView(shown, gridSize);
  const drawn = performance.now();
  for (const w of walls) {
    if (w.eventAt) {
      // From the event that changed the wall to the frame that shows it.
      performance.measure('event-drawn', { start: w.eventAt, end: drawn });
      w.eventAt = 0;
    }
  }
  performance.measure('walls-drawn', { start: started, end: drawn });
  // A page left open on a wall screen for weeks keeps no endless timeline.
  if ((state.measures += walls.length + 1) > 20000) {
    performance.clearMeasures();
    state.measures = 0;
  }
  // The first wall on screen with its units, as the operator sees it.
  if (!state.firstDrawn && [...state.walls.values()].some((w) => w.units.length > 0)) {
    state.firstDrawn = true;
    performance.mark('first-wall-drawn');
  }
}

// ---------------------------------------------------------------- data

function shownWall() {
  return state.view.kind === 'wall' ? state.walls.get(state.view.wall) : null;
}

async function fetchUnits(w) {
  if (w.fetching) {
    w.refetch = true;
    return;
  }
  w.fetching = true;
  try {
    const r = await api.units(w.name);
    if (r.ok) w.units = r.data.units || [];
    markDirty(w);
  } catch (e) {
    if (e instanceof api.SignedOut) return showSignIn('The session has ended; sign in again.');
  } finally {
    w.fetching = false;
    if (w.refetch) {
      w.refetch = false;
      fetchUnits(w);
    }
  }
}

// One load at a time: the stream's first events may all name walls the
// page does not know yet.
function loadWalls() {
  if (!state.loading) {
    state.loading = loadWallsNow().finally(() => {
      state.loading = null;
    });
  }
  return state.loading;
}

async function loadWallsNow() {
  await applyWalls(await api.walls());
}

async function applyWalls(r) {
  const fresh = new Map();
  for (const w of r.data.walls || []) {
    const old = state.walls.get(w.name);
    const rec = old && old.columns === w.columns && old.rows === w.rows ? old : newWall(w);
    Object.assign(rec, {
      link: w.link,
      linkText: w.linkText,
      timer: w.timer,
      schedule: w.schedule || null,
      groups: shownGroups(w.groups),
    });
    fresh.set(w.name, rec);
  }
  state.walls = fresh;
  // The units are asked for first, so the service answers while the tiles are made.
  const units = Promise.all([...state.walls.values()].map((w) => fetchUnits(w)));
  buildTiles();
  fillTrafficWalls();
  await units;
}

function buildTiles() {
  const list = $('tiles');
  list.replaceChildren();
  for (const w of state.walls.values()) {
    const li = document.createElement('li');
    li.className = 'tile';
    const a = document.createElement('a');
    a.href = `#/wall/${encodeURIComponent(w.name)}`;
    const h = document.createElement('h3');
    h.textContent = w.name;
    const link = document.createElement('p');
    const power = document.createElement('p');
    const busy = document.createElement('p');
    const silent = document.createElement('p');
    const canvas = document.createElement('canvas');
    canvas.setAttribute('aria-hidden', 'true');
    a.append(h, link, power, busy, silent, canvas);
    li.append(a);
    list.append(li);
    w.tile = { anchor: a, link, power, busy, silent, canvas, painter: new WallPainter() };
    markDirty(w);
  }
  $('no-walls').hidden = state.walls.size > 0;
}

function onEvent(e, at) {
  const w = state.walls.get(e.wall);
  if (!w) {
    // A wall this page does not know yet: the wall file was read again.
    if (e.event === 'link') loadWalls().catch(() => {});
    return;
  }
  w.eventAt = w.eventAt || at || performance.now();
  switch (e.event) {
    case 'link':
      w.link = e.link;
      w.linkText = e.text;
      if (e.link === 'connected') fetchUnits(w);
      break;
    case 'commandStarted':
      w.running.set(e.id, { text: e.text });
      break;
    case 'commandEnded': {
      w.running.delete(e.id);
      const mineAt = w.mine.indexOf(e.id);
      if (mineAt >= 0) w.mine.splice(mineAt, 1);
      const r = e.result || {};
      w.result = r.accepted === false ? `Refused: ${r.refusal || r.text}` : r.text || '';
      if (w.cancelled.delete(e.id) && r.accepted !== false) w.result += ' (cancelled)';
      // A read's values, one line a unit, as novu-cli --json names them.
      for (const a of r.answers || []) {
        const values = Object.entries(a.values || {}).map(([k, v]) => `${k} ${typeof v === 'object' ? JSON.stringify(v) : v}`);
        w.result += `\nunit ${a.unit}: ${values.join(', ')}`;
      }
      fetchUnits(w);
      break;
    }
    case 'unitAnswered':
    case 'unitSilent':
      fetchUnits(w);
      return;
    case 'design':
      // Whoever made it: this page, another, the API, MQTT or the frame port.
      w.groups = shownGroups(e.groups);
      fetchUnits(w);
      break;
    case 'schedule':
      w.schedule = e.schedule || w.schedule;
      w.timer = e.timer;
      break;
    default:
      break;
  }
  markDirty(w);
}

function setOnline(online) {
  state.online = online;
  const banner = $('service');
  if (online) {
    banner.hidden = true;
    banner.textContent = '';
  } else {
    banner.hidden = false;
    banner.textContent = 'The service cannot be reached. The page tries again by itself.';
  }
}

function startStream() {
  state.stream?.stop();
  state.stream = new api.EventStream('', {
    open: () => {
      setOnline(true);
      loadWalls().catch((e) => {
        if (e instanceof api.SignedOut) showSignIn('The session has ended; sign in again.');
      });
    },
    message: (e) => onEvent(e, performance.now()),
    down: () => setOnline(false),
    signedOut: () => showSignIn('The session has ended; sign in again.'),
  });
  state.stream.start();
}

// ---------------------------------------------------------------- commands

function targets(w) {
  const how = document.querySelector('input[name="target"]:checked').value;
  if (how === 'current') return [w.current];
  if (how === 'selection') return w.selected.size ? [...w.selected].sort((a, b) => a - b) : null;
  return how;
}

async function send(w, body, words) {
  try {
    const r = await api.command(w.name, body);
    if (r.status === 202) {
      w.mine.push(r.data.id);
      w.result = `${words}: sent.`;
    } else {
      w.result = `${words}: refused: ${r.data.error || r.status}`;
    }
  } catch (e) {
    if (e instanceof api.SignedOut) return showSignIn('The session has ended; sign in again.');
    w.result = `${words}: the service cannot be reached.`;
  }
  markDirty(w);
}

function sendTo(body, words) {
  const w = shownWall();
  if (!w) return;
  const units = targets(w);
  if (!units) {
    w.result = `${words}: select units first.`;
    markDirty(w);
    return;
  }
  send(w, { ...body, units }, words);
}

function sendDesign(w) {
  send(w, { command: 'design', input: 'dvi', groups: w.groups.map((g) => ({ ...g })) }, 'Design');
}

function addGroup(w, first, last) {
  const input = $('group-input').value;
  const inside = new Set(unitsOf(w.columns, first, last));
  // A new group takes its units from any earlier group they were in.
  w.groups = w.groups.filter((g) => !unitsOf(w.columns, g.first, g.last).some((id) => inside.has(id)));
  w.groups.push({ first, last, input });
  sendDesign(w);
}

function wireActions() {
  $('power-on').addEventListener('click', () => sendTo({ command: 'power', on: true }, 'Power on'));
  $('power-off').addEventListener('click', () => sendTo({ command: 'power', on: false }, 'Power off'));
  $('input-send').addEventListener('click', () =>
    sendTo({ command: 'input', input: $('input-name').value }, `Input ${InputLabels[$('input-name').value]}`),
  );
  $('status-read').addEventListener('click', () => sendTo({ command: 'status' }, 'Status'));
  $('picture-read').addEventListener('click', () => sendTo({ command: 'picture' }, 'Picture values'));
  $('picture-set').addEventListener('click', () => {
    const value = Number($('picture-value').value);
    if (!Number.isInteger(value)) {
      const w = shownWall();
      if (w) {
        w.result = 'Picture value: a whole number, please.';
        markDirty(w);
      }
      return;
    }
    sendTo({ command: 'picture', set: { name: $('picture-name').value, value } }, `Picture ${$('picture-name').value}`);
  });
  $('group-selection').addEventListener('click', () => {
    const w = shownWall();
    if (w) groupSelection(w);
  });
  $('design-clear').addEventListener('click', () => {
    const w = shownWall();
    if (!w) return;
    w.groups = [];
    sendDesign(w);
  });
  $('cancel').addEventListener('click', async () => {
    const w = shownWall();
    const id = $('cancel').dataset.id;
    if (!w || !id) return;
    try {
      w.cancelled.add(id);
      const r = await api.cancel(id);
      if (!r.ok) {
        w.cancelled.delete(id);
        w.result = `Cancel: ${r.data.error || r.status}`;
      }
    } catch (e) {
      if (e instanceof api.SignedOut) return showSignIn('The session has ended; sign in again.');
    }
    markDirty(w);
  });
}

function groupSelection(w) {
  if (w.selected.size === 0) {
    w.result = 'Group: select units first.';
    markDirty(w);
    return;
  }
  const ids = [...w.selected];
  let g = groupOf(w.columns, ids[0], ids[0]);
  for (const id of ids) {
    const a = groupOf(w.columns, g.first, id);
    const b = groupOf(w.columns, g.last, id);
    g = groupOf(w.columns, Math.min(a.first, b.first), Math.max(a.last, b.last));
  }
  w.selected.clear();
  addGroup(w, g.first, g.last);
}

// ---------------------------------------------------------------- the grid

function wireGrid() {
  const canvas = $('grid');
  let drag = null;
  const unitOf = (ev) => {
    const rect = canvas.getBoundingClientRect();
    const w = shownWall();
    if (!w || !wallLayout) return 0;
    return unitAt(wallLayout, ev.clientX - rect.left, ev.clientY - rect.top);
  };
  canvas.addEventListener('pointerdown', (ev) => {
    const w = shownWall();
    if (!w || ev.button !== 0) return;
    canvas.focus();
    canvas.setPointerCapture(ev.pointerId);
    const id = unitOf(ev);
    drag = { from: id, to: id, moved: false, ctrl: ev.ctrlKey || ev.metaKey };
  });
  canvas.addEventListener('pointermove', (ev) => {
    const w = shownWall();
    if (!w || !drag) return;
    const id = unitOf(ev);
    if (id !== drag.to) {
      drag.to = id;
      drag.moved = drag.moved || id !== drag.from;
      w.band = groupOf(w.columns, drag.from, drag.to);
      markDirty(w);
    }
  });
  const finish = (ev, cancelled) => {
    const w = shownWall();
    if (!w || !drag) return;
    const d = drag;
    drag = null;
    w.band = null;
    if (cancelled) {
      markDirty(w);
      return;
    }
    const to = unitOf(ev) || d.to;
    if (d.moved || to !== d.from) {
      const g = groupOf(w.columns, d.from, to);
      addGroup(w, g.first, g.last);
    } else if (d.ctrl) {
      toggle(w, d.from);
    } else {
      w.current = d.from;
    }
    markDirty(w);
  };
  canvas.addEventListener('pointerup', (ev) => finish(ev, false));
  canvas.addEventListener('pointercancel', (ev) => finish(ev, true));
  canvas.addEventListener('keydown', (ev) => {
    const w = shownWall();
    if (!w) return;
    const q = (w.current - 1) % w.columns;
    const r = Math.floor((w.current - 1) / w.columns);
    const moves = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
    if (moves[ev.key]) {
      const [dq, dr] = moves[ev.key];
      const nq = Math.min(w.columns - 1, Math.max(0, q + dq));
      const nr = Math.min(w.rows - 1, Math.max(0, r + dr));
      w.current = nr * w.columns + nq + 1;
    } else if (ev.key === ' ') {
      toggle(w, w.current);
    } else if (ev.key === 'g' || ev.key === 'G') {
      groupSelection(w);
    } else {
      return;
    }
    ev.preventDefault();
    markDirty(w);
  });
}

function toggle(w, id) {
  if (w.selected.has(id)) w.selected.delete(id);
  else w.selected.add(id);
}

// ---------------------------------------------------------------- traffic

function fillTrafficWalls() {
  const select = $('traffic-wall');
  const kept = select.value;
  select.replaceChildren(new Option('all walls', ''));
  for (const name of state.walls.keys()) select.append(new Option(name, name));
  select.value = state.walls.has(kept) ? kept : '';
}

function startTraffic() {
  if (state.traffic) return;
  const list = $('traffic-lines');
  state.traffic = new api.EventStream('?traffic=1', {
    message: (e) => {
      if (e.event !== 'traffic' || state.trafficPaused) return;
      const only = $('traffic-wall').value;
      if (only && e.wall !== only) return;
      const li = document.createElement('li');
      li.textContent = `${new Date().toLocaleTimeString()} [${e.wall}] ${e.text}`;
      list.append(li);
      while (list.childElementCount > TrafficKept) list.firstElementChild.remove();
      list.scrollTop = list.scrollHeight;
    },
    signedOut: () => showSignIn('The session has ended; sign in again.'),
  });
  state.traffic.start();
}

function stopTraffic() {
  state.traffic?.stop();
  state.traffic = null;
}

// ---------------------------------------------------------------- views

function show(id) {
  for (const s of ['signin', 'fleet', 'wall', 'traffic']) $(s).hidden = s !== id;
  $('nav').hidden = id === 'signin';
}

function route() {
  if (!state.signedIn) return;
  const hash = location.hash || '#/';
  if (hash.startsWith('#/wall/')) {
    state.view = { kind: 'wall', wall: decodeURIComponent(hash.slice(7)) };
    show('wall');
    const w = shownWall();
    if (w) markDirty(w);
    else $('wall-h').textContent = `No wall ${state.view.wall}`;
    stopTraffic();
  } else if (hash === '#/traffic') {
    state.view = { kind: 'traffic', wall: '' };
    show('traffic');
    startTraffic();
  } else {
    state.view = { kind: 'fleet', wall: '' };
    show('fleet');
    stopTraffic();
    for (const w of state.walls.values()) markDirty(w);
  }
  document.title = state.view.kind === 'wall' ? `${state.view.wall} – NOVU walls` : 'NOVU walls';
}

function showSignIn(message) {
  state.signedIn = false;
  state.stream?.stop();
  stopTraffic();
  setOnline(true);
  show('signin');
  $('signin-error').textContent = message || '';
  $('token').focus();
}

// walls: the first answer for them when there is one already.
async function signedIn(walls) {
  state.signedIn = true;
  $('token').value = '';
  $('signin-error').textContent = '';
  route();
  // The walls and the stream at once: the stream's first events only
  // repeat what the walls say.
  startStream();
  try {
    await (walls ? applyWalls(walls) : loadWalls());
  } catch (e) {
    if (e instanceof api.SignedOut) showSignIn('The session has ended; sign in again.');
  }
}

function wireSignIn() {
  $('signin-form').addEventListener('submit', async (ev) => {
    ev.preventDefault();
    const token = $('token').value.trim();
    try {
      const r = await api.signIn(token);
      if (r.ok) {
        await signedIn();
        $('main').focus();
      } else {
        $('signin-error').textContent = r.status === 401 ? 'That is not the service\u2019s API token.' : r.data.error || `Refused (${r.status}).`;
      }
    } catch {
      $('signin-error').textContent = 'The service cannot be reached.';
    }
  });
  $('signout').addEventListener('click', async () => {
    try {
      await api.signOut();
    } catch {
      // Signed out here whatever the service heard.
    }
    showSignIn('Signed out.');
  });
}

async function start() {
  wireSignIn();
  wireActions();
  wireGrid();
  wireSchedule();
  $('traffic-pause').addEventListener('click', () => {
    state.trafficPaused = !state.trafficPaused;
    $('traffic-pause').setAttribute('aria-pressed', String(state.trafficPaused));
    $('traffic-pause').textContent = state.trafficPaused ? 'Go on' : 'Pause';
  });
  $('traffic-clear').addEventListener('click', () => $('traffic-lines').replaceChildren());
  window.addEventListener('hashchange', route);
  window.addEventListener('resize', () => {
    for (const w of state.walls.values()) markDirty(w);
  });
  // "Last heard" ages while nothing happens.
  setInterval(() => {
    const w = shownWall();
    if (w) markDirty(w);
  }, 5000);
  // The walls straight away: a browser that is signed in sees them one
  // round trip sooner than after asking whether it is.
  for (;;) {
    try {
      const walls = await api.walls();
      setOnline(true);
      await signedIn(walls);
      return;
    } catch (e) {
      if (e instanceof api.SignedOut) {
        showSignIn('');
        return;
      }
      setOnline(false);
      await new Promise((done) => setTimeout(done, 1000));
    }
  }
}

start();
