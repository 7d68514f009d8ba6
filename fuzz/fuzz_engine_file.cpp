// An engine file as a user or a download may write it: frontmatter and body.
#include "fuzz_support.h"
#include "library/engine.h"
#include "library/frontmatter.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = Fuzz::text(data, size);
    const Frontmatter::Parsed parsed = Frontmatter::parse(text);
    for (const QString &value : parsed.fields)
        Frontmatter::list(value);
    const auto result = Engine::parse(text, QStringLiteral("/nowhere/engines/fuzz.md"));
    if (const auto *engine = std::get_if<Engine>(&result))
        engine->resultLabel();
    return 0;
}
