// Runs the test identity provider by hand:
//   npx tsx tools/identity-provider/main.ts [--port N] [--account NAME] [--access-token-ttl SECONDS]
import { startIdentityProvider } from './provider';

function option(name: string): string | undefined {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : undefined;
}

const provider = await startIdentityProvider({
  port: Number(option('--port') ?? 0),
  ...(option('--access-token-ttl') ? { accessTokenTtl: Number(option('--access-token-ttl')) } : {}),
});
provider.signInAutomatically(option('--account') ?? null);
console.log(provider.issuer);
