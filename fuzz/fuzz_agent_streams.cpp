// What the two agents print: a JSON result or a stream of JSON events.
#include "fuzz_support.h"
#include "agents/claude_runner.h"
#include "agents/codex_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray output = Fuzz::bytes(data, size);
    ClaudeRunner::resultObject(output, false);
    ClaudeRunner::resultObject(output, true);
    // The start-up check sees the stream in pieces as the pipe delivers it.
    ClaudeRunner::StartupCheck check(QStringLiteral("mcp__linear__"));
    const qsizetype step = size > 0 ? 1 + data[0] % 61 : 1;
    for (qsizetype at = 0; at < output.size(); at += step)
        check.take(output.mid(at, step));
    const CodexRunner::Events events = CodexRunner::readEvents(output);
    CodexRunner::classify(events.error.value_or(events.answer));
    ClaudeRunner::classify(QString::fromUtf8(output));
    return 0;
}
