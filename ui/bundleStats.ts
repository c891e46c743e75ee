// Build plugin: with BUNDLE_STATS=<file> set, writes what each chunk holds (module sizes as
// rendered, largest first, grouped by package) so that the start chunk's contents can be checked.
import { writeFileSync } from 'node:fs';
import type { Plugin } from 'vite';

const packageOf = (id: string) => {
  const m = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id);
  return m ? m[1] : id.includes('/src/') ? 'src/' + id.split('/src/')[1] : id;
};

export function bundleStats(file: string | undefined): Plugin {
  return {
    name: 'talvex-bundle-stats',
    apply: 'build',
    generateBundle(_options, bundle) {
      if (!file) return;
      const chunks = Object.values(bundle).flatMap((chunk) => {
        if (chunk.type !== 'chunk') return [];
        const byPackage: Record<string, number> = {};
        for (const [id, m] of Object.entries(chunk.modules))
          byPackage[packageOf(id)] = (byPackage[packageOf(id)] ?? 0) + m.renderedLength;
        const packages = Object.entries(byPackage)
          .sort((a, b) => b[1] - a[1])
          .map(([name, bytes]) => ({ name, bytes }));
        return [{ file: chunk.fileName, entry: chunk.isEntry, bytes: chunk.code.length, imports: chunk.imports, packages }];
      });
      writeFileSync(file, JSON.stringify(chunks.sort((a, b) => b.bytes - a.bytes), null, 2) + '\n');
    },
  };
}
