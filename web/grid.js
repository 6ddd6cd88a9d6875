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
  return { columns: x, rows: y, cw, ch, mx, my, cells };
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

// Draws one wall. wall: {columns, rows}; units: array by ID - 1 of
// {input: code or -1, power: true/false/null, silent}; groups: [{first,
// last}]; opts: {current, selected: Set, labels, band: {first, last}}.
export function drawWall(ctx, width, height, wall, units, groups, opts = {}) {
  const layout = layoutGrid(wall.columns, wall.rows, width, height);
  ctx.fillStyle = Colours.background;
  ctx.fillRect(0, 0, width, height);
  ctx.lineWidth = 1;
  const inGroup = new Set();
  for (const g of groups) {
    for (const id of unitsOf(wall.columns, g.first, g.last)) {
      inGroup.add(id);
    }
  }
  const fontPx = Math.max(9, Math.min(18, Math.floor(layout.ch / 3.2)));
  if (opts.labels) {
    ctx.font = `${fontPx}px system-ui, sans-serif`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
  }
  for (const c of layout.cells) {
    const u = units[c.id - 1] || {};
    const code = u.input ?? -1;
    if (code >= 0 && code <= 2) {
      ctx.fillStyle = Colours.inputs[code];
      ctx.fillRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    ctx.strokeStyle = Colours.outline;
    ctx.setLineDash(inGroup.has(c.id) ? [1, 2] : []);
    ctx.strokeRect(c.left + 0.5, c.top + 0.5, c.right - c.left - 1, c.bottom - c.top - 1);
    if (opts.selected && opts.selected.has(c.id)) {
      // A selection shows as a dark inner band, apart from the red frame.
      ctx.setLineDash([]);
      ctx.strokeStyle = '#1a3d8f';
      ctx.lineWidth = 3;
      ctx.strokeRect(c.left + 4.5, c.top + 4.5, c.right - c.left - 9, c.bottom - c.top - 9);
      ctx.lineWidth = 1;
    }
    if (opts.labels) {
      const cx = (c.left + c.right) / 2;
      const cy = (c.top + c.bottom) / 2;
      ctx.fillStyle = '#000';
      ctx.fillText(String(c.id), cx, cy - fontPx * 0.6);
      const state = u.silent ? 'silent' : u.power === true ? 'on' : u.power === false ? 'off' : '';
      if (state) {
        ctx.fillText(state, cx, cy + fontPx * 0.7);
      }
    } else if (u.silent) {
      // Too small for words: a cross says the unit does not answer.
      ctx.setLineDash([]);
      ctx.beginPath();
      ctx.moveTo(c.left + 1, c.top + 1);
      ctx.lineTo(c.right - 1, c.bottom - 1);
      ctx.moveTo(c.right - 1, c.top + 1);
      ctx.lineTo(c.left + 1, c.bottom - 1);
      ctx.stroke();
    } else if (u.power === true) {
      ctx.fillStyle = '#000';
      const s = Math.max(2, Math.floor(Math.min(layout.cw, layout.ch) / 4));
      ctx.fillRect(c.left + 2, c.top + 2, s, s);
    }
  }
  ctx.setLineDash([]);
  ctx.strokeStyle = Colours.outline;
  const cellOf = (id) => layout.cells[id - 1];
  for (const g of groups) {
    const a = cellOf(g.first);
    const b = cellOf(g.last);
    if (a && b) {
      ctx.strokeRect(a.left + 0.5, a.top + 0.5, b.right - a.left - 1, b.bottom - a.top - 1);
    }
  }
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
  return layout;
}
