// A stand-in for the notes service on loopback, for the client's tests: replies are set per request line
// ("GET /cfapi/me") and every request line is recorded. Plain JavaScript: the page's types know no Node.
import { createServer } from 'node:http';

export async function startStandIn() {
  const service = { replies: {}, asked: [], address: '', close: null };
  const server = createServer((req, res) => {
    const key = `${req.method} ${req.url}`;
    service.asked.push(key);
    const reply = service.replies[key] ?? { status: 404, body: '' };
    res.writeHead(reply.status, { 'Content-Type': 'application/json' });
    res.end(reply.body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  service.address = `http://127.0.0.1:${server.address().port}`;
  service.close = () => new Promise((resolve) => server.close(() => resolve()));
  return service;
}
