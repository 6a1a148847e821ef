// Pictures of the page for a look by eye: node tests/ui/screenshots.mjs <dist-ui> <out-dir>
// writes not-paired and paired-running, each in light and dark, as PNG files into <out-dir>
// (keep it outside the repository).
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launch_browser, open_page, start_page_server, status_report, until } from './harness.mjs';

const STATES = {
  'not-paired': status_report({ paired: false, box_id: null, relay_url: null }),
  'paired-running': status_report({ update_note: 'Update 0.1.46 bereit', autostart: true }),
};

const [dist_ui, out_dir] = process.argv.slice(2);
if (!dist_ui || !out_dir) {
  console.error('usage: node tests/ui/screenshots.mjs <dist-ui> <out-dir>');
  process.exit(2);
}
mkdirSync(out_dir, { recursive: true });
const shared = { server: await start_page_server(dist_ui), browser: await launch_browser() };
try {
  for (const [name, report] of Object.entries(STATES)) {
    for (const colorScheme of ['light', 'dark']) {
      const session = await open_page(shared, { report, colorScheme });
      await until(session, (id) => !document.getElementById(id).hidden, name, report.paired ? 'status' : 'pairing');
      await session.page.setViewportSize({ width: 720, height: 760 });
      const path = join(out_dir, `${name}-${colorScheme}.png`);
      await session.page.screenshot({ path, fullPage: true });
      console.log(path);
      await session.page.close();
    }
  }
} finally {
  await shared.browser.close();
  await shared.server.close();
}
