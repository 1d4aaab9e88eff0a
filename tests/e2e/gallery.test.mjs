// The image gallery in the real page against `penvara --serve`: the list with its thumbnails, texts and
// colours, search and sorting, rescanning, copying a link, deleting one image and cleaning up, each with
// its questions and notifications; and the local-file route that the page loads images through, with the
// image session (cookie and key) that browser mode asks for.
import assert from "node:assert/strict";
import { existsSync, symlinkSync } from "node:fs";
import { join } from "node:path";
import { execFileSync } from "node:child_process";
import { after, before, describe, test } from "./runner.mjs";
import { launchBrowser, rawRequest, startServer } from "./support.mjs";
import {
  answerNext,
  assertClean,
  gradientPng,
  openWorkspacePage,
  shot,
  styleOf,
  toast,
  writeTree,
} from "./workspace_page.mjs";

const A = "0123456789abcdef.png"; // linked twice, titled
const B = "fedcba9876543210.png"; // linked once
const C = "aaaaaaaaaaaaaaaa.png"; // linked nowhere
const D = "bbbbbbbbbbbbbbbb.jpg"; // linked nowhere, no record until a rescan
const SERVER = "http://localhost:10751/";

let browser;
before(async () => (browser = await launchBrowser()));
after(async () => browser?.close());

function indexOf(records) {
  return JSON.stringify({ images: records }, null, 2);
}

function record(fileName, refCount, size, extra = {}) {
  return { fileName, title: "", refCount, size, addedAt: "2024-05-01T10:00:00+08:00", ...extra };
}

async function openGallery(page) {
  await page.locator(".activity-bar").getByTitle("本地图床", { exact: true }).click();
  await page.locator(".gallery").waitFor();
  await page.locator(".gallery .note", { hasText: "加载中..." }).waitFor({ state: "detached" });
}

const itemNames = (page) => page.locator(".gallery .image-item .name").allTextContents();
const footer = (page) => page.locator(".gallery .footer").textContent();
const item = (page, name) => page.locator(".gallery .image-item", { has: page.locator(".name", { hasText: name }) });

/** Whether every thumbnail (or the given img elements) finished loading a real picture. */
function loadedImages(locator) {
  return locator.evaluateAll((imgs) =>
    Promise.all(
      imgs.map((img) =>
        img.decode().then(
          () => img.naturalWidth > 0,
          () => false,
        ),
      ),
    ),
  );
}

describe("gallery", () => {
  let server;
  let page;
  const png = gradientPng(60, 40);
  before(async () => {
    server = await startServer();
    writeTree(server.workspace, {
      [`imgs/${A}`]: png,
      [`imgs/${B}`]: gradientPng(30, 30),
      [`imgs/${C}`]: gradientPng(20, 20),
      [`imgs/${D}`]: Buffer.alloc(3 * 1024 * 1024 + 10, 1),
      "imgs/images.json": indexOf([
        record(B, 0, 1536, { addedAt: "2024-06-01T10:00:00+08:00" }),
        record(A, 1, 100, { title: "Figure 1", addedAt: "" }),
        record(C, 0, 512),
      ]),
      "notes/a.md": `![Figure 1](${SERVER}${A})\n\n![](${SERVER}${B})\n`,
      "b.md": `again ![](${SERVER}${A})`,
    });
    page = await openWorkspacePage(browser, server);
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
    await openGallery(page);
  });
  after(() => server?.stop());

  test("lists the index with its texts, badges and thumbnails loaded through the page origin", async () => {
    const header = page.locator(".gallery .view-header");
    assert.equal((await header.locator("span").first().textContent()).trim(), "本地图床");
    assert.equal(
      await header.getByTitle("刷新（重新扫描所有文件）", { exact: true }).locator('svg[data-icon="refresh"]').count(),
      1,
    );
    assert.equal(
      await header.getByTitle("清理无引用图片", { exact: true }).locator('svg[data-icon="trash"]').count(),
      1,
    );
    assert.equal(await page.locator(".gallery .search-input").getAttribute("placeholder"), "搜索图片...");
    assert.deepEqual(await page.locator(".gallery select option").allTextContents(), [
      "按引用",
      "按名称",
      "按大小",
      "按日期",
    ]);
    assert.equal(await page.locator(".gallery select").inputValue(), "refCount");

    assert.deepEqual(await itemNames(page), [A, B, C]);
    assert.equal(await footer(page), "共 3 张图片");
    const a = item(page, A);
    assert.equal(await a.getAttribute("title"), "点击复制 Markdown 引用");
    assert.equal(await a.locator(".name").getAttribute("title"), A);
    assert.equal(await a.locator(".title").textContent(), "Figure 1");
    assert.equal(await a.locator(".refs").textContent(), "1 引用");
    assert.equal(await styleOf(a.locator(".refs"), "color"), "rgb(63, 185, 80)");
    assert.equal(await item(page, B).locator(".refs").textContent(), "0 引用");
    assert.equal(await styleOf(item(page, B).locator(".refs"), "color"), "rgb(229, 83, 75)");
    assert.deepEqual(await page.locator(".gallery .size").allTextContents(), ["100 B", "1.5 KB", "512 B"]);
    assert.equal(await item(page, B).locator(".title").count(), 0, "no title line without a title");

    const thumbs = page.locator(".gallery .thumb");
    assert.deepEqual(
      await thumbs.evaluateAll((imgs) => imgs.map((img) => [img.getAttribute("alt"), img.width, img.height])),
      [
        ["Figure 1", 40, 40],
        [B, 40, 40],
        [C, 40, 40],
      ],
    );
    const src = await thumbs.first().getAttribute("src");
    // With the image session's key, which browser mode's addresses carry.
    assert.equal(
      src.replace(/&key=[0-9a-f]{64}$/, ""),
      `/api/local-file?path=${encodeURIComponent(join(server.workspace, "imgs", A))}`,
    );
    assert.match(src, /&key=[0-9a-f]{64}$/);
    assert.deepEqual(await loadedImages(thumbs), [true, true, true]);

    // The delete button shows only while the pointer is over its item.
    const del = a.getByTitle("删除图片", { exact: true });
    assert.equal(await del.isVisible(), false);
    await a.hover();
    assert.equal(await del.isVisible(), true);
    assert.equal(await del.locator('svg[data-icon="close"]').count(), 1);
    await shot(page, "gallery");
    assertClean(page);
  });

  test("search by name or title and the four orders", async () => {
    const search = page.locator(".gallery .search-input");
    await search.fill("FIG");
    assert.deepEqual(await itemNames(page), [A]);
    await search.fill("nothing-like-this");
    assert.equal(await page.locator(".gallery .note").textContent(), "未找到匹配的图片");
    assert.equal(await footer(page), "共 3 张图片");
    await search.fill("");

    const orders = { name: [A, C, B], size: [B, C, A], date: [B, C, A], refCount: [A, B, C] };
    for (const [key, names] of Object.entries(orders)) {
      await page.locator(".gallery select").selectOption(key);
      assert.deepEqual(await itemNames(page), names, key);
    }
  });

  test("copying puts the image-server link on the clipboard, with the title or an empty one", async () => {
    await item(page, A).click();
    await toast(page, "success", "已复制 Markdown 引用");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `![Figure 1](${SERVER}${A})`);
    await item(page, B).locator(".thumb").click();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), `![](${SERVER}${B})`);
  });

  test("refresh recounts every reference and lists every image file", async () => {
    await page.locator(".gallery").getByTitle("刷新（重新扫描所有文件）").click();
    await toast(page, "success", "已扫描完成，共 4 张图片");
    // Equal counts have no defined order.
    const names = await itemNames(page);
    assert.deepEqual(names.slice(0, 2), [A, B]);
    assert.deepEqual(names.slice(2).sort(), [C, D]);
    assert.equal(await item(page, A).locator(".refs").textContent(), "2 引用");
    assert.equal(await item(page, B).locator(".refs").textContent(), "1 引用");
    assert.equal(await footer(page), "共 4 张图片");
    assert.equal(await page.locator(".gallery").getByTitle("刷新（重新扫描所有文件）").isEnabled(), true);
  });

  test("deleting one image asks first, then removes it from disk and from the list", async () => {
    await item(page, C).hover();
    let asked = answerNext(page, null);
    await item(page, C).getByTitle("删除图片").click();
    assert.deepEqual(await asked, { type: "confirm", message: `确定删除图片 ${C}？`, defaultValue: "" });
    assert.ok(existsSync(join(server.workspace, "imgs", C)));
    assert.equal(await footer(page), "共 4 张图片");

    // The question's button took the pointer off the item, which shows its delete button only under it.
    await item(page, C).hover();
    asked = answerNext(page, "");
    await item(page, C).getByTitle("删除图片").click();
    await asked;
    await toast(page, "success", "图片已删除");
    assert.deepEqual(await itemNames(page), [A, B, D]);
    assert.equal(await footer(page), "共 3 张图片");
    assert.equal(await item(page, D).locator(".size").textContent(), "3.0 MB");
    assert.equal(existsSync(join(server.workspace, "imgs", C)), false);
    const clipboard = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(clipboard, `![](${SERVER}${B})`, "the delete click did not also copy");
  });

  test("clean-up asks, deletes the images nothing links, then finds none left", async () => {
    let asked = answerNext(page, null);
    await page.locator(".gallery").getByTitle("清理无引用图片").click();
    assert.equal((await asked).message, "确定删除所有未引用的图片？此操作不可撤销。");
    assert.ok(existsSync(join(server.workspace, "imgs", D)));

    asked = answerNext(page, "");
    await page.locator(".gallery").getByTitle("清理无引用图片").click();
    await asked;
    await toast(page, "success", "已删除 1 张未引用图片");
    assert.equal(existsSync(join(server.workspace, "imgs", D)), false);
    // The list is loaded again after the clean-up: its footer counts the images once it is.
    await page.locator(".gallery .footer", { hasText: "共 2 张图片" }).waitFor();
    assert.deepEqual(await itemNames(page), [A, B]);

    asked = answerNext(page, "");
    await page.locator(".gallery").getByTitle("清理无引用图片").click();
    await asked;
    await toast(page, "warning", "没有未引用的图片");
    assert.deepEqual(await itemNames(page), [A, B]);
    assertClean(page);
  });

  test("a workspace without images shows the empty state; a damaged index still shows", async () => {
    const empty = await startServer();
    try {
      const other = await openWorkspacePage(browser, empty);
      await openGallery(other);
      assert.equal(await other.locator(".gallery .note").textContent(), "暂无图片，粘贴图片到编辑器即可添加");
      assert.equal(await footer(other), "共 0 张图片");

      // An index that names one file twice (written by hand, or by two overlapping writers) shows both.
      writeTree(empty.workspace, {
        [`imgs/${A}`]: gradientPng(),
        [`imgs/${B}`]: gradientPng(),
        "imgs/images.json": indexOf([record(A, 1, 1), record(B, 2, 2), record(A, 3, 3)]),
      });
      await other.locator(".activity-bar").getByTitle("资源管理器", { exact: true }).click();
      await openGallery(other);
      assert.deepEqual(await itemNames(other), [A, B, A]);
      assert.equal(await footer(other), "共 3 张图片");
      assertClean(other);
      await other.close();
    } finally {
      await empty.stop();
    }
  });
});

describe("local-file route", () => {
  let server;
  let files;
  before(async () => {
    server = await startServer();
    files = join(server.home, "elsewhere");
    writeTree(files, {
      "pics/a b.png": gradientPng(12, 8),
      "notes.md": "# secret",
      "pic.svg": '<svg xmlns="http://www.w3.org/2000/svg"/>',
    });
    symlinkSync(join(files, "notes.md"), join(files, "disguised.png"));
    execFileSync("mkfifo", [join(files, "pipe.png")]);
  });
  after(() => server?.stop());

  const route = (path, key) => `/api/local-file?path=${encodeURIComponent(path)}${key ? `&key=${key}` : ""}`;
  const get = (path, headers = {}, key = undefined, to = server) =>
    rawRequest(to, { method: "GET", path: route(path, key), headers });

  /** The session of a server: its cookie (name=value) and its key. */
  async function session(of = server) {
    const reply = await rawRequest(of, { path: "/api/session", headers: { "X-Penvara-Token": of.token } });
    assert.equal(reply.status, 200);
    return {
      setCookie: reply.headers["set-cookie"][0],
      pair: reply.headers["set-cookie"][0].split(";")[0],
      key: JSON.parse(reply.body).key,
    };
  }

  test("the token buys an HttpOnly, SameSite=Strict cookie and a key, which open the route only together", async () => {
    assert.equal((await rawRequest(server, { path: "/api/session" })).status, 403);
    const { setCookie, pair, key } = await session();
    assert.match(
      setCookie,
      new RegExp(`^penvara_images_${server.port}=[0-9a-f]{64}; Path=/api/local-file; HttpOnly; SameSite=Strict$`),
    );
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.ok(!setCookie.includes(server.token) && key !== server.token, "neither carries the token");
    assert.ok(!setCookie.includes(key), "the cookie does not carry the key");

    const image = join(files, "pics/a b.png");
    const flipped = (text) => text.replace(/[0-9a-f]$/, (c) => (c === "0" ? "1" : "0"));
    for (const [what, headers, given] of [
      ["nothing", {}, undefined],
      ["the cookie alone, as any local port receives it", { Cookie: pair }, undefined],
      ["the key alone", {}, key],
      ["a wrong cookie", { Cookie: flipped(pair) }, key],
      ["a wrong key", { Cookie: pair }, flipped(key)],
      ["another host", { Cookie: pair, Host: "attacker.example" }, key],
      ["a page of another local port", { Cookie: pair, "Sec-Fetch-Site": "same-site" }, key],
      ["another site", { Cookie: pair, "Sec-Fetch-Site": "cross-site" }, key],
      ["an address typed in", { Cookie: pair, "Sec-Fetch-Site": "none" }, key],
    ]) {
      assert.equal((await get(image, headers, given)).status, 403, what);
    }
    for (const headers of [{ Cookie: `other=1; ${pair}` }, { Cookie: pair, "Sec-Fetch-Site": "same-origin" }]) {
      const served = await get(image, headers, key);
      assert.equal(served.status, 200);
      assert.equal(served.headers["content-type"], "image/png");
      assert.equal(served.headers["content-security-policy"], "default-src 'none'; style-src 'unsafe-inline'; sandbox");
      assert.equal(served.headers["x-content-type-options"], "nosniff");
    }
    assert.equal((await get(image, { "X-Penvara-Token": server.token })).status, 200);

    // The session opens the route and nothing else.
    const call = await rawRequest(server, {
      path: `/api/call?key=${key}`,
      headers: { Cookie: pair, "Content-Type": "application/json" },
      body: { method: "system.System.WriteFile", args: [join(server.workspace, "x"), "x"] },
    });
    assert.equal(call.status, 403);
    assert.equal(existsSync(join(server.workspace, "x")), false);
  });

  test("one server's session opens nothing on a server of another port", async () => {
    const other = await startServer();
    try {
      const ours = await session();
      const theirs = await session(other);
      assert.notEqual(ours.key, theirs.key);
      const image = join(files, "pics/a b.png");
      assert.equal((await get(image, { Cookie: ours.pair }, ours.key, other)).status, 403);
      assert.equal((await get(image, { Cookie: theirs.pair }, theirs.key, other)).status, 200);
    } finally {
      await other.stop();
    }
  });

  test("serves only regular image files", async () => {
    const { pair, key } = await session();
    const svg = await get(join(files, "pic.svg"), { Cookie: pair }, key);
    assert.equal(svg.headers["content-type"], "image/svg+xml");
    for (const path of ["notes.md", "disguised.png", "pipe.png", "missing.png", "pics"]) {
      assert.equal((await get(join(files, path), { Cookie: pair }, key)).status, 404, path);
    }
    assert.equal((await get("pics/a b.png", { Cookie: pair }, key)).status, 404);
    assert.equal((await get(`${join(files, "notes.md")}\0.png`, { Cookie: pair }, key)).status, 404);
  });

  test("an <img> of the page loads a file anywhere on disk through the route", async () => {
    const page = await openWorkspacePage(browser, server);
    // The page's own session: its key as the page received it, its cookie in the browser.
    const key = await page.evaluate(async (token) => {
      const reply = await fetch("api/session", { method: "POST", headers: { "X-Penvara-Token": token } });
      return (await reply.json()).key;
    }, server.token);
    const load = (src) =>
      page.evaluate(async (address) => {
        const img = new Image();
        img.src = address;
        document.body.append(img);
        return img.decode().then(
          () => [img.naturalWidth, img.naturalHeight],
          (e) => String(e),
        );
      }, src);
    assert.deepEqual(await load(route(join(files, "pics/a b.png"), key)), [12, 8]);
    assert.equal(await page.evaluate(() => document.cookie), "", "the session cookie is out of the script's reach");
    assertClean(page);
    await page.close();
  });
});
