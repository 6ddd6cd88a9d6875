// The service's API as the page uses it: requests carry the session cookie
// (the browser adds it; no script of ours ever sees it), and the event
// stream is one WebSocket that comes back by itself when it drops.

export class SignedOut extends Error {}

export async function request(method, path, body) {
  const init = { method, headers: {}, credentials: 'same-origin', cache: 'no-store' };
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(body);
  }
  const response = await fetch(path, init);
  let data = {};
  try {
    data = await response.json();
  } catch {
    data = {};
  }
  if (response.status === 401 && path !== '/api/v1/session') {
    throw new SignedOut(data.error || 'signed out');
  }
  return { status: response.status, ok: response.ok, data };
}

export const signIn = (token) => request('POST', '/api/v1/session', { token });
export const signOut = () => request('DELETE', '/api/v1/session');
export const session = () => request('GET', '/api/v1/session');
export const walls = () => request('GET', '/api/v1/walls');
export const units = (wall) => request('GET', `/api/v1/walls/${encodeURIComponent(wall)}/units`);
export const command = (wall, body) =>
  request('POST', `/api/v1/walls/${encodeURIComponent(wall)}/commands`, body);
export const schedule = (wall, body) =>
  request('PUT', `/api/v1/walls/${encodeURIComponent(wall)}/schedule`, body);
export const cancel = (id) => request('DELETE', `/api/v1/commands/${encodeURIComponent(id)}`);

// A WebSocket to the event stream that opens again after a drop, waiting
// longer each time up to a bound. handlers: {open, message(event), down(why),
// signedOut}.
export class EventStream {
  constructor(query, handlers) {
    this.query = query;
    this.handlers = handlers;
    this.delay = 500;
    this.stopped = false;
    this.socket = null;
    this.timer = 0;
  }

  start() {
    this.stopped = false;
    this.open();
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
    if (this.socket) {
      this.socket.onclose = null;
      this.socket.close();
      this.socket = null;
    }
  }

  open() {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    const socket = new WebSocket(`${scheme}//${location.host}/api/v1/events${this.query}`);
    this.socket = socket;
    socket.onopen = () => {
      this.delay = 500;
      this.handlers.open?.();
    };
    socket.onmessage = (m) => {
      let event;
      try {
        event = JSON.parse(m.data);
      } catch {
        return;
      }
      this.handlers.message(event, m.timeStamp);
    };
    socket.onclose = (c) => {
      this.socket = null;
      if (this.stopped) {
        return;
      }
      if (c.code === 4401) {
        this.handlers.signedOut?.();
        return;
      }
      this.handlers.down?.();
      this.timer = setTimeout(() => this.open(), this.delay);
      this.delay = Math.min(this.delay * 2, 8000);
    };
  }
}
