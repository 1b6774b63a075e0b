#pragma once

#include "engine/MeterReadings.h"
#include "engine/ProAnalyser.h"

#include <optional>
#include <string>

namespace ondrel
{

// A JSON string literal (with its quotes) for arbitrary bytes: valid UTF-8 is kept, quotes,
// backslashes and control characters are escaped, and each byte that is not part of a valid UTF-8
// sequence becomes U+FFFD, so the line stays valid JSON whatever a file name holds.
std::string jsonString (const std::string& bytes);

// A number that reads back to the same double: the shortest round-trip form; infinities and NaN,
// which JSON cannot hold as numbers, as the strings "inf", "-inf" and "nan".
std::string jsonNumber (double value);

// One JSON object on one line (without the line end): "file", then "at" when given, then every
// MeterReadings field under its own name (per-channel fields as two-element arrays), then "pro"
// with the analyser's findings when given, then "seconds" when given.
std::string readingsJsonLine (const std::string& file,
                              const MeterReadings& readings,
                              std::optional<double> at,
                              std::optional<double> seconds,
                              const ProAnalyser* pro = nullptr);

// The kind of an issue-log entry, from its text: "broadband phase", "band phase" or "resonance".
std::string issueKind (const IssueEntry& entry);

} // namespace ondrel
