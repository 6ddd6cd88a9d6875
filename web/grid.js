// The wall's grid as the console draws it: cells laid out in the drawing
// area with a one-pixel gap, filled with the colour of the input each unit
// shows, groups outlined solid with their cells dotted inside, and the
// current unit framed in red. Pure drawing: no state of the page here.

export const Colours = {
  background: 'rgb(237,234,225)',
  inputs: ['rgb(255,255,210)', 'rgb(200,255,190)', 'rgb(180,180,180)'],
  current: 'rgb(255,0,0)',
  outline: '#000',
  rubberBand: 'rgb(255,255,255)',
};

export const InputNames = ['dvi', 'pc', 'video'];
export const InputLabels = { dvi: 'DVI', pc: 'PC', video: 'VIDEO' };

// The input code (0 DVI, 1 PC, 2 VIDEO) of an input name, or -1 for none.
export function inputCode(name) {
  return InputNames.indexOf(name);
}

// Cells of x columns by y rows inside a width by height area: each cell's
// rectangle, unit IDs counted from 1 left to right then top to bottom.
export function layoutGrid(x, y, width, height) {
  const fw = width - x + 1;
  const cw = Math.floor(fw / x);
  const fh = height - y + 1;
  const ch = Math.floor(fh / y);
  const mx = Math.trunc((fw - x * cw) / 2);
  const my = Math.trunc((fh - y * ch) / 2);
  const cells = [];
  for (let r = 0; r < y; ++r) {
    for (let q = 0; q < x; ++q) {
      const left = mx + q * (cw + 1);
      const top = my + r * (ch + 1);
      cells.push({ id: r * x + q + 1, left, top, right: left + cw, bottom: top + ch });
    }
  }
  return { columns: x, rows: y, width, height, cw, ch, mx, my, cells };
}

// The unit under a point, the nearest cell when the point lies in a gap or
// a margin, so that a drag from anywhere in the area snaps to whole cells.
export function unitAt(layout, px, py) {
  const q = Math.min(layout.columns - 1, Math.max(0, Math.floor((px - layout.mx) / (layout.cw + 1))));
  const r = Math.min(layout.rows - 1, Math.max(0, Math.floor((py - layout.my) / (layout.ch + 1))));
  return r * layout.columns + q + 1;
}

// The group a drag from unit a to unit b makes: its top-left and
// bottom-right unit, whichever way it was dragged.
export function groupOf(columns, a, b) {
  const qa = (a - 1) % columns;
  const ra = Math.floor((a - 1) / columns);
  const qb = (b - 1) % columns;
  const rb = Math.floor((b - 1) / columns);
  return {
    first: Math.min(ra, rb) * columns + Math.min(qa, qb) + 1,
    last: Math.max(ra, rb) * columns + Math.max(qa, qb) + 1,
  };
}

// The units inside a group, in ID order.
export function unitsOf(columns, first, last) {
  const out = [];
  const q0 = (first - 1) % columns;
  const q1 = (last - 1) % columns;
  const r0 = Math.floor((first - 1) / columns);
  const r1 = Math.floor((last - 1) / columns);
  for (let r = r0; r <= r1; ++r) {
    for (let q = q0; q <= q1; ++q) {
      out.push(r * columns + q + 1);
    }
  }
  return out;
}

// What a cell shows, as one string: a cell is drawn again only when it changes.
function cellKey(u, id, opts, groupInput) {
  const code = u.input ?? -1;
  return `${code >= 0 ? code : groupInput}|${u.power}|${u.silent ? 1 : 0}|${opts.current === id ? 1 : 0}|${
    opts.selected && opts.selected.has(id) ? 1 : 0
  }`;
}

// The input code each unit of a group shows when its own is not known
// (a broadcast design, nobody answered yet): the group's.
function groupInputs(wall, groups) {
  const byUnit = new Map();
  for (const g of groups) {
    const code = g.input === undefined ? -1 : typeof g.input === 'number' ? g.input : inputCode(g.input);
    for (const id of unitsOf(wall.columns, g.first, g.last)) byUnit.set(id, code);
  }
  return byUnit;
}

// The words a cell shows (its ID, on, off, silent), each written once into
// a sheet at the screen's pixel size and copied from there: a copy costs a
// small part of laying out the text again, which is most of a wall's time.
class LabelSheet {
  constructor(fontPx, ratio) {
    this.fontPx = fontPx;
    this.ratio = ratio;
    this.font = `${fontPx}px system-ui, sans-serif`;
    this.slotW = Math.ceil(fontPx * 3.6 * ratio);
    this.slotH = Math.ceil(fontPx * 1.5 * ratio);
    this.perRow = 16;
    this.sheet = document.createElement('canvas');
    this.sheet.width = this.slotW * this.perRow;
    this.sheet.height = this.slotH * 8;
    this.ctx = this.sheet.getContext('2d');
    this.slots = new Map();
  }

  slot(text) {
    let at = this.slots.get(text);
    if (at === undefined) {
      const n = this.slots.size;
      if (n >= this.perRow * 8) return null;
      const x = (n % this.perRow) * this.slotW;
      const y = Math.floor(n / this.perRow) * this.slotH;
      const c = this.ctx;
      c.font = `${this.fontPx * this.ratio}px system-ui, sans-serif`;
      c.textAlign = 'center';
      c.textBaseline = 'middle';
      c.fillStyle = '#000';
      c.fillText(text, x + this.slotW / 2, y + this.slotH / 2);
      at = { x, y };
      this.slots.set(text, at);
    }
    return at;
  }

  // Writes text centred on (cx, cy), on whole pixels of the screen.
  draw(ctx, text, cx, cy) {
    const at = this.slot(text);
    if (!at) {
      ctx.font = this.font;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillStyle = '#000';
      ctx.fillText(text, cx, cy);
      return;
    }
    const w = this.slotW / this.ratio;
    const h = this.slotH / this.ratio;
    const x = Math.round((cx - w / 2) * this.ratio) / this.ratio;
    const y = Math.round((cy - h / 2) * this.ratio) / this.ratio;
    ctx.drawImage(this.sheet, at.x, at.y, this.slotW, this.slotH, x, y, w, h);
  }
}

// Every unit's ID written where its cell is, for layouts of one size.
const idLayers = new Map();
function idLayer(layout, fontPx, ratio) {
  const key = `${layout.columns}x${layout.rows}|${layout.width}x${layout.height}|${ratio}`;
  let layer = idLayers.get(key);
  if (!layer) {
    if (idLayers.size > 16) idLayers.clear();
    layer = document.createElement('canvas');
    layer.width = Math.ceil(layout.width * ratio);
    layer.height = Math.ceil(layout.height * ratio);
    const c = layer.getContext('2d');
    c.scale(ratio, ratio);
    c.font = `${fontPx}px system-ui, sans-serif`;
    c.textAlign = 'center';
    c.textBaseline = 'middle';
    c.fillStyle = '#000';
    for (const cell of layout.cells) {
      c.fillText(String(cell.id), (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2 - fontPx * 0.6);
    }
    idLayers.set(key, layer);
  }
  return layer;
}

const sheets = new Map();
function labelsFor(fontPx, ratio) {
  const key = `${fontPx}|${ratio}`;
  let sheet = sheets.get(key);
  if (!sheet) {
    sheet = new LabelSheet(fontPx, ratio);
    sheets.set(key, sheet);
  }
  return sheet;
}

function fontOf(layout) {
  return Math.max(9, Math.min(18, Math.floor(layout.ch / 3.2)));
}

// Draws the given cells (all of them, or the few that changed) in batches:
// one path per fill colour and per stroke style, so that the canvas sees a
// handful of calls per wall rather than a few per cell.
function drawCells(ctx, layout, cells, units, inGroup, opts) {
  const fills = [[], [], []];
  const solid = [];
  const dotted = [];
  const selected = [];
  const crosses = [];
  const marks = [];
  for (const c of cells) {
    const u = units[c.id - 1] || {};
    const own = u.input ?? -1;
    const code = own >= 0 ? own : inGroup.has(c.id) ? inGroup.get(c.id) : -1;
    if (code >= 0 && code <= 2) fills[code].push(c);
    (inGroup.has(c.id) ? dotted : solid).push(c);
    if (opts.selected && opts.selected.has(c.id)) selected.push(c);
    if (!opts.labels) {
      if (u.silent) crosses.push(c);
      else if (u.power === true) marks.push(c);
    }
  }
  for (let code = 0; code < 3; ++code) {
    if (!fills[code].length) continue;
    ctx.fillStyle = Colours.inputs[code];
    ctx.beginPath();
    for (const c of fills[code]) ctx.rect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    ctx.fill();
  }
  ctx.lineWidth = 1;
  ctx.strokeStyle = Colours.outline;
  for (const [list, dash] of [[solid, []], [dotted, [1, 2]]]) {
    if (!list.length) continue;
    ctx.setLineDash(dash);
    ctx.beginPath();
    for (const c of list) ctx.rect(c.left + 0.5, c.top + 0.5, c.right - c.left - 1, c.bottom - c.top - 1);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  if (selected.length) {
    // A selection shows as a dark inner band, apart from the red frame.
    ctx.strokeStyle = '#1a3d8f';
    ctx.lineWidth = 3;
    ctx.beginPath();
    for (const c of selected) ctx.rect(c.left + 4.5, c.top + 4.5, c.right - c.left - 9, c.bottom - c.top - 9);
    ctx.stroke();
    ctx.lineWidth = 1;
    ctx.strokeStyle = Colours.outline;
  }
  if (opts.labels) {
    const fontPx = fontOf(layout);
    const ratio = ctx.getTransform().a || 1;
    const labels = labelsFor(fontPx, ratio);
    // The IDs never change for a layout: one copy of them all.
    ctx.drawImage(idLayer(layout, fontPx, ratio), 0, 0, layout.width, layout.height);
    for (const c of cells) {
      const u = units[c.id - 1] || {};
      const state = u.silent ? 'silent' : u.power === true ? 'on' : u.power === false ? 'off' : '';
      if (state) labels.draw(ctx, state, (c.left + c.right) / 2, (c.top + c.bottom) / 2 + fontPx * 0.7);
    }
    return;
  }
  if (crosses.length) {
    // Too small for words: a cross says the unit does not answer.
    ctx.beginPath();
    for (const c of crosses) {
      ctx.moveTo(c.left + 1, c.top + 1);
      ctx.lineTo(c.right - 1, c.bottom - 1);
      ctx.moveTo(c.right - 1, c.top + 1);
      ctx.lineTo(c.left + 1, c.bottom - 1);
    }
    ctx.stroke();
  }
  if (marks.length) {
    ctx.fillStyle = '#000';
    const s = Math.max(2, Math.floor(Math.min(layout.cw, layout.ch) / 4));
    ctx.beginPath();
    for (const c of marks) ctx.rect(c.left + 2, c.top + 2, s, s);
    ctx.fill();
  }
}

// What lies over the cells: the groups' outlines, the rubber band, the
// current unit's red frame.
function drawOver(ctx, layout, groups, opts) {
  ctx.setLineDash([]);
  ctx.lineWidth = 1;
  ctx.strokeStyle = Colours.outline;
  const cellOf = (id) => layout.cells[id - 1];
  ctx.beginPath();
  for (const g of groups) {
    const a = cellOf(g.first);
    const b = cellOf(g.last);
    if (a && b) ctx.rect(a.left + 0.5, a.top + 0.5, b.right - a.left - 1, b.bottom - a.top - 1);
  }
  ctx.stroke();
  if (opts.band) {
    const a = cellOf(opts.band.first);
    const b = cellOf(opts.band.last);
    if (a && b) {
      ctx.lineWidth = 2;
      ctx.strokeStyle = Colours.rubberBand;
      ctx.strokeRect(a.left + 1, a.top + 1, b.right - a.left - 2, b.bottom - a.top - 2);
      ctx.strokeStyle = '#000';
      ctx.setLineDash([4, 4]);
      ctx.strokeRect(a.left + 1, a.top + 1, b.right - a.left - 2, b.bottom - a.top - 2);
      ctx.setLineDash([]);
      ctx.lineWidth = 1;
    }
  }
  const cur = opts.current ? cellOf(opts.current) : null;
  if (cur) {
    ctx.lineWidth = 2;
    ctx.strokeStyle = Colours.current;
    ctx.strokeRect(cur.left + 2, cur.top + 2, cur.right - 1 - cur.left - 2, cur.bottom - 1 - cur.top - 2);
    ctx.lineWidth = 1;
  }
}

// Draws one wall whole. wall: {columns, rows}; units: array by ID - 1 of
// {input: code or -1, power: true/false/null, silent}; groups: [{first,
// last, input}]; opts: {current, selected: Set, labels, band: {first, last}}.
export function drawWall(ctx, width, height, wall, units, groups, opts = {}) {
  const layout = layoutGrid(wall.columns, wall.rows, width, height);
  ctx.fillStyle = Colours.background;
  ctx.fillRect(0, 0, width, height);
  drawCells(ctx, layout, layout.cells, units, groupInputs(wall, groups), opts);
  drawOver(ctx, layout, groups, opts);
  return layout;
}

// One canvas's drawing of a wall that remembers what it drew: the next
// call draws again only the cells whose unit, selection or current mark
// changed, unless the size, the groups, the band or the wall did. A wall
// screen of fifty walls then redraws a few cells a frame, not all of them.
export class WallPainter {
  constructor() {
    this.frame = '';
    this.keys = [];
    this.layout = null;
  }

  draw(ctx, width, height, wall, units, groups, opts = {}) {
    const g = groups.map((x) => `${x.first}-${x.last}-${x.input}`).join(',');
    const band = opts.band ? `${opts.band.first}-${opts.band.last}` : '';
    const frame = [wall.name, wall.columns, wall.rows, width, height, ctx.canvas.width, ctx.canvas.height,
      opts.labels ? 1 : 0, g, band].join('|');
    const inGroup = groupInputs(wall, groups);
    const count = wall.columns * wall.rows;
    const keys = new Array(count);
    for (let id = 1; id <= count; ++id) keys[id - 1] = cellKey(units[id - 1] || {}, id, opts, inGroup.get(id) ?? -1);
    if (frame !== this.frame || !this.layout) {
      this.layout = drawWall(ctx, width, height, wall, units, groups, opts);
      this.frame = frame;
      this.keys = keys;
      return this.layout;
    }
    const changed = [];
    for (let i = 0; i < count; ++i) {
      if (keys[i] !== this.keys[i]) changed.push(this.layout.cells[i]);
    }
    this.keys = keys;
    if (!changed.length) return this.layout;
    ctx.save();
    ctx.beginPath();
    for (const c of changed) ctx.rect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    ctx.clip();
    ctx.fillStyle = Colours.background;
    for (const c of changed) ctx.fillRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    drawCells(ctx, this.layout, changed, units, inGroup, opts);
    drawOver(ctx, this.layout, groups, opts);
    ctx.restore();
    return this.layout;
  }
}
