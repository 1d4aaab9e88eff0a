// A stand-in for the notes service on loopback, for the client's tests: replies are set per request line
// ("GET /cfapi/me"), one reply for every time or a list taken one per request; every request line is
// recorded, and every request with its secret header and body. Plain JavaScript: the page's types know no Node.
import { createServer } from 'node:http';

export async function startStandIn() {
  const service = { replies: {}, asked: [], received: [], address: '', close: null };
  const server = createServer((req, res) => {
    const key = `${req.method} ${req.url}`;
    service.asked.push(key);
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      service.received.push({ line: key, secret: req.headers['x-notes-secret'] ?? null, body });
      const set = service.replies[key];
      const reply = (Array.isArray(set) ? set.shift() : set) ?? { status: 404, body: '' };
      res.writeHead(reply.status, { 'Content-Type': 'application/json' });
      res.end(reply.body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  service.address = `http://127.0.0.1:${server.address().port}`;
  service.close = () => new Promise((resolve) => server.close(() => resolve()));
  return service;
}
