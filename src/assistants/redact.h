#pragma once
#include <QString>

// Credential masking for text that leaves the machine's own logs (the
// prompts, answers and titles of imported chats). A secret becomes
// "[hidden]", "[hidden key]", "[hidden token]" or "[hidden private key]";
// everything else stays as it was, and masked text masks to itself.
//
// What counts as a secret:
// - a value given to a name that says secret: a name holding "pass", "pwd",
//   "secret", "token", "key", "auth", "credential", "cookie", "session" or
//   "private" anywhere, in any case ("DB_PASS", "OPENAI_APIKEY", "AccountKey",
//   "--token", "X-Api-Key"), in every way a value is written: NAME=v,
//   export NAME=v, --name=v, --name v, JSON, YAML, TOML and INI keys, headers,
//   XML elements, .netrc lines and "my … token is v"; a name whose last word
//   tells something about the secret ("key_size", "token_url", "max_tokens")
//   names none;
// - the password of a link (scheme://user:password@host, up to the last "@")
//   and of "curl -u user:password";
// - bearer tokens, tokens with a published prefix, web tokens, private-key
//   blocks of every armour, and long random-looking strings.
namespace Redact {

QString secrets(const QString &text);

} // namespace Redact
