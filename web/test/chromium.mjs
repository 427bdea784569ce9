// The system's Chromium as the browser tests launch it: headless, without
// a GPU or anything that reaches out to the network on its own.
import fs from 'node:fs';
import path from 'node:path';

export function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error(`${name} is not on PATH`);
}

// Options for Playwright's chromium.launch, with extra switches.
export function chromiumOptions(extraArgs = []) {
  return {
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', ...extraArgs],
  };
}
