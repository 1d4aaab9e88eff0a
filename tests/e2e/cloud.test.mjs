// Cloud notes in the real page against `penvara --serve` and the project's own notes service: the login
// with its picture code, notes and folders in the pane, drafts that outlive a reload, saving, and logout.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "./runner.mjs";
import { freePort, launchBrowser, startServer } from "./support.mjs";
import { pictureCode, saveFromElsewhere, startNotesService } from "./notes_service.mjs";
import { answerNext, assertClean, expectTree, openWorkspacePage, row, toast } from "./workspace_page.mjs";

let browser;
let service;
let server;
before(async () => {
  browser = await launchBrowser();
  const port = await freePort();
  service = await startNotesService({ pages: [`http://127.0.0.1:${port}`] });
  server = await startServer({ port, env: { PENVARA_NOTES_URL: service.origin } });
});
after(async () => {
  await server?.stop();
  await service?.stop();
  await browser?.close();
});

/** Waits for the next picture code the page fetches: its token and the code behind it. */
async function nextPicture(page, trigger) {
  const [reply] = await Promise.all([page.waitForResponse((r) => r.url().endsWith("/cfapi/captcha")), trigger()]);
  const { token } = await reply.json();
  return { token, code: pictureCode(service, token) };
}

async function openCloudView(page) {
  await page.locator('.activity-item[data-view="cloud"]').click();
}

const pane = (page) => page.locator(".cloud-pane");
const cloudRow = (page, name) => pane(page).locator(".tree-row", { has: page.locator(".name", { hasText: name }) });

async function chooseInMenu(page, name, label) {
  await cloudRow(page, name).click({ button: "right" });
  await page
    .getByRole("menu")
    .getByRole("menuitem", { name: new RegExp(`${label}$`) })
    .click();
}

test(
  "log in with the picture code, keep notes and folders, drafts survive a reload, log out",
  { timeout: 80_000 },
  async () => {
    const page = await openWorkspacePage(browser, server);
    // Failed requests of the wrong code show in the console as failed loads; they are expected here.
    const expected = (text) => /status of 40[013]/.test(text);
    await openCloudView(page);
    const placeholder = page.locator(".sidebar .placeholder");
    await placeholder.getByText("云端笔记").waitFor();

    // A wrong code: the service's message and a new picture; the other fields keep their values.
    let picture = await nextPicture(page, () => placeholder.getByRole("button", { name: "登录" }).click());
    const dialog = page.getByRole("dialog", { name: "云端登录" });
    assert.match(await dialog.locator("img").getAttribute("src"), /^data:image\/svg\+xml/);
    await dialog.getByPlaceholder("请输入用户名").fill(service.username);
    await dialog.getByPlaceholder("请输入密码").fill(service.password);
    await dialog.getByPlaceholder("验证码", { exact: true }).fill("wrong!");
    const [refusal, next] = await Promise.all([
      page.waitForResponse((r) => r.url().endsWith("/cfapi/login")),
      nextPicture(page, () => dialog.getByRole("button", { name: "登录" }).click()),
    ]);
    // The service refuses in English; the user reads it in Chinese.
    assert.equal((await refusal.json()).error, "picture code is wrong or has expired");
    await toast(page, "error", "验证码错误或已过期");
    assert.notEqual(next.token, picture.token);
    assert.equal(await dialog.getByPlaceholder("验证码", { exact: true }).inputValue(), "");
    assert.equal(await dialog.getByPlaceholder("请输入用户名").inputValue(), service.username);

    // The right code, typed with Enter in the code field.
    await dialog.getByPlaceholder("验证码", { exact: true }).fill(next.code);
    await dialog.getByPlaceholder("验证码", { exact: true }).press("Enter");
    await toast(page, "success", "登录成功");
    await dialog.waitFor({ state: "detached" });
    await pane(page).getByText("暂无笔记，点击 + 创建").waitFor();
    assert.equal(await pane(page).locator(".user-name").textContent(), service.username);

    // A folder and a note; the note opens in a tab named by its creation time.
    await pane(page).getByRole("button", { name: "新建文件夹" }).click();
    await toast(page, "success", "文件夹已创建");
    await pane(page).getByRole("button", { name: "新建笔记" }).click();
    const tab = page.locator(".tab.active");
    await tab.waitFor();
    const title = (await tab.textContent()).match(/\d{14}/)[0];
    await expectTree(page, ["新建文件夹", title]);

    // Typing makes a draft within the draft interval; the dot shows it.
    await page.locator(".cm-content").click();
    await page.keyboard.type("hello cloud 云");
    const dot = cloudRow(page, title).locator(".draft-dot");
    await dot.waitFor({ timeout: 8000 });
    assert.equal(await dot.getAttribute("title"), "有草稿");

    // After a reload the login is restored and the note opens from its draft, without asking the service.
    await page.reload();
    await page.locator(".tree-row").first().waitFor();
    const contentRequests = [];
    page.on("request", (r) => r.url().endsWith("/content") && contentRequests.push(r.url()));
    await openCloudView(page);
    await dot.waitFor();
    await cloudRow(page, title).click();
    await page.locator(".cm-content", { hasText: "hello cloud 云" }).waitFor();
    assert.deepEqual(contentRequests, []);

    // Saving sends it to the service and drops the draft.
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+s");
    await toast(page, "success", "已同步到云端");
    await dot.waitFor({ state: "detached" });

    // Without a draft the note opens with the service's text, decoded.
    await page.reload();
    await page.locator(".tree-row").first().waitFor();
    await openCloudView(page);
    await cloudRow(page, title).click();
    await page.locator(".cm-content", { hasText: "hello cloud 云" }).waitFor();
    assert.equal(await dot.count(), 0);
    assert.equal(contentRequests.length, 1);

    // Closing the tab without saving keeps the edit as a draft, written as the editor goes.
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    await page.keyboard.type(" more");
    await page.locator(".tab.active .tab-close.modified").waitFor();
    await page.locator(".tab.active .tab-close").click();
    const question = page.getByRole("alertdialog").filter({ hasText: `"${title}"有未保存的修改，是否保存？` });
    await question.getByRole("button", { name: "不保存" }).click();
    await dot.waitFor({ timeout: 2000 });
    await cloudRow(page, title).click();
    await page.locator(".cm-content", { hasText: "hello cloud 云 more" }).waitFor();

    // Rename, drag into the folder, move back to the top level, delete.
    const asked = answerNext(page, "Renamed note");
    await chooseInMenu(page, title, "重命名");
    assert.deepEqual(await asked, { type: "prompt", message: "请输入新标题:", defaultValue: title });
    await toast(page, "success", "标题已更新");
    // The open note's tab takes the new title, and saving keeps it (the save sends the tab's title).
    await page.locator(".tab.active .tab-name", { hasText: /^Renamed note$/ }).waitFor();
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+s");
    await toast(page, "success", "已同步到云端");
    await expectTree(page, ["新建文件夹", "Renamed note"]);

    await cloudRow(page, "Renamed note").dragTo(cloudRow(page, "新建文件夹"));
    await toast(page, "success", "已移动");
    await expectTree(page, ["新建文件夹", "Renamed note"]);
    assert.equal(await cloudRow(page, "Renamed note").evaluate((el) => el.style.paddingLeft), "24px");

    await chooseInMenu(page, "Renamed note", "移到根目录");
    await toast(page, "success", "已移动到根目录");
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".cloud-pane .tree-row")].some(
        (r) => r.textContent.includes("Renamed") && r.style.paddingLeft === "8px",
      ),
    );

    const confirm = answerNext(page, "");
    await chooseInMenu(page, "Renamed note", "删除");
    assert.equal((await confirm).message, '确认删除 "Renamed note" 吗？');
    await toast(page, "success", "已删除");
    await expectTree(page, ["新建文件夹"]);

    await page.reload();
    await page.locator(".tree-row").first().waitFor();
    await openCloudView(page);
    await pane(page).getByRole("button", { name: "注销" }).click();
    await page.locator(".sidebar .placeholder").getByRole("button", { name: "登录" }).waitFor();
    page.problems = page.problems.filter((p) => !expected(p));
    assertClean(page);
  },
);

async function logIn(page) {
  await openCloudView(page);
  const placeholder = page.locator(".sidebar .placeholder");
  const picture = await nextPicture(page, () => placeholder.getByRole("button", { name: "登录" }).click());
  const dialog = page.getByRole("dialog", { name: "云端登录" });
  await dialog.getByPlaceholder("请输入用户名").fill(service.username);
  await dialog.getByPlaceholder("请输入密码").fill(service.password);
  await dialog.getByPlaceholder("验证码", { exact: true }).fill(picture.code);
  await dialog.getByPlaceholder("验证码", { exact: true }).press("Enter");
  await dialog.waitFor({ state: "detached" });
}

test("a save over another device's save asks: keep mine, take theirs, keep both", { timeout: 80_000 }, async () => {
  const page = await openWorkspacePage(browser, server);
  await logIn(page);
  await pane(page).getByRole("button", { name: "新建笔记" }).click();
  const title = (await page.locator(".tab.active").textContent()).match(/\d{14}/)[0];
  const editor = page.locator(".cm-content");
  const conflict = page.getByRole("alertdialog", { name: "云端笔记有冲突" });
  const saveAnswering = async (answer) => {
    await editor.click();
    await page.keyboard.press("Control+s");
    await conflict.getByRole("button", { name: answer, exact: true }).click();
    await conflict.waitFor({ state: "detached" });
  };
  const revision = () =>
    Number(
      execFileSync("sqlite3", [service.database, `SELECT revision FROM notes WHERE title = '${title}'`], {
        encoding: "utf8",
      }),
    );

  // Keep mine: the text here is saved over the other device's.
  await editor.click();
  await page.keyboard.type("mine one");
  saveFromElsewhere(service, title, "theirs one");
  await saveAnswering("保留我的");
  await toast(page, "success", "已同步到云端");
  assert.equal(revision(), 3);

  // Take theirs: the other device's text replaces the edit, and the tab is saved.
  await page.keyboard.type(" and two");
  saveFromElsewhere(service, title, "theirs two");
  await saveAnswering("采用云端的");
  await toast(page, "success", "已载入云端的内容");
  await page.locator(".cm-content", { hasText: "theirs two" }).waitFor();
  assert.equal(await page.locator(".tab.active .tab-close.modified").count(), 0);
  assert.equal(revision(), 4);

  // Keep both: the edit becomes a note of its own, the tab shows the other device's text.
  await editor.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" mine three");
  saveFromElsewhere(service, title, "theirs three");
  await saveAnswering("两者都保留");
  await toast(page, "success", `这里的内容已另存为“${title}（本机）”`);
  await page.locator(".cm-content", { hasText: "theirs three" }).waitFor();
  await cloudRow(page, `${title}（本机）`).waitFor();
  await cloudRow(page, `${title}（本机）`).click();
  await page.locator(".cm-content", { hasText: "theirs two mine three" }).waitFor();
  // The start's question of who is logged in, and the three refused saves, show as failed loads.
  page.problems = page.problems.filter((p) => !/status of (401|409)/.test(p));
  assertClean(page);
});
