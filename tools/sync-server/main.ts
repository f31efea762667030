// Runs the test sync server on its own, for browser tests and by hand:
//   npx tsx tools/sync-server/main.ts [--port N] [--host H] [--token TOKEN=SUBJECT]... [--origin ORIGIN]...
// Prints the base address on one line and runs until SIGINT or SIGTERM.
import { startSyncServer, type StartOptions } from './server';

function parseArguments(argv: readonly string[]): StartOptions {
  const tokens: Record<string, string> = {};
  const origins: string[] = [];
  let port = 0;
  let host = '127.0.0.1';
  for (let i = 0; i < argv.length; i += 1) {
    const name = argv[i];
    const value = argv[i + 1];
    if (value === undefined) throw new Error(`${name ?? ''} needs a value`);
    i += 1;
    if (name === '--port') port = Number(value);
    else if (name === '--host') host = value;
    else if (name === '--origin') origins.push(value);
    else if (name === '--token') {
      const split = value.indexOf('=');
      if (split <= 0) throw new Error('--token takes TOKEN=SUBJECT');
      tokens[value.slice(0, split)] = value.slice(split + 1);
    } else throw new Error(`unknown argument ${name ?? ''}`);
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error('--port takes 0-65535');
  return { port, host, tokens, ...(origins.length > 0 ? { allowedOrigins: origins } : {}) };
}

const server = await startSyncServer(parseArguments(process.argv.slice(2)));
process.stdout.write(`${server.url}\n`);
const stop = (): void => void server.close().then(() => process.exit(0));
process.on('SIGINT', stop);
process.on('SIGTERM', stop);
