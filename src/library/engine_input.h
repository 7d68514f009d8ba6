#pragma once
#include "library/capture_record.h"
#include "library/engine.h"
#include "library/voices.h"

#include <optional>

// The two texts of an agent run on a capture: the context handed on standard
// input, and the system prompt of an engine run.
namespace EngineInput {

// "# CAPTURE: ...", "## MY NOTES", the screen text, then the transcript (or the
// imported chat sessions of a session capture), separated by empty lines.
QString build(const CaptureRecord &record, const QList<TranscriptSegment> &segments, const QString &notes);

// "\n\n" and the calendar section for engines whose prompt mentions
// "MY FREE TIMES"; empty otherwise.
QString extras(const Engine &engine);

// The engine's prompt, the voice when the engine takes one, and the output rule.
QString systemPrompt(const Engine &engine, const std::optional<Voice> &voice);

} // namespace EngineInput
