// Feeds arbitrary bytes to the question list's parser and checks what the game relies on:
// every key can be typed in upper case, no key or name is blank or padded with spaces, no line
// end leaks into an entry, and how the last line ends makes no difference.

#include "content/acronyms.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void broken(const char* promise, const std::string& key)
{
    std::fprintf(stderr, "Broken promise: %s (key of %zu bytes)\n", promise, key.size());
    std::abort();
}

bool paddedOrBlank(const std::string& field)
{
    return field.empty() || field.front() == ' ' || field.back() == ' ';
}

void checkEntries(const AcronymTable& table)
{
    for (const auto& [key, name] : table) {
        if (paddedOrBlank(key))
            broken("key empty or padded with spaces", key);
        if (paddedOrBlank(name))
            broken("full name empty or padded with spaces", key);
        if (std::any_of(key.begin(), key.end(), [](char byte) { return byte >= 'a' && byte <= 'z'; }))
            broken("key not upper-cased", key);
        if (key.find(',') != std::string::npos)
            broken("key holds a comma", key);
        if (key.find('\n') != std::string::npos)
            broken("key holds a line feed", key);
        if (name.find('\n') != std::string::npos)
            broken("full name holds a line feed", key);
    }
    if (!table.empty()) {
        const AcronymEntry& picked = pickRandomEntry(table);
        const auto found = table.find(picked.first);
        if (found == table.end() || &*found != &picked)
            broken("pick is not an entry", picked.first);
    }
}

// The same lines with a carriage return added before every line end that lacks one. A line that
// already ends in one is left alone: its carriage return is the line end there.
std::string withCrlfLineEnds(const std::string& bytes)
{
    std::string result;
    result.reserve(2 * bytes.size());
    std::string::size_type start = 0;
    while (start < bytes.size()) {
        const std::string::size_type lineFeed = bytes.find('\n', start);
        const std::string::size_type end = lineFeed == std::string::npos ? bytes.size() : lineFeed;
        result.append(bytes, start, end - start);
        if (end > start && bytes[end - 1] != '\r') {
            result += '\r';
        }
        if (lineFeed == std::string::npos) {
            break;
        }
        result += '\n';
        start = lineFeed + 1;
    }
    return result;
}

// What the parser makes of each line that is not empty, in order: a question's two fields, or the
// reason it is passed over. The table is built from this alone, so two inputs that read alike here
// give the same table.
struct ReadLine {
    std::size_t lineNumber;
    bool question;
    PassedOver reason;
    std::string_view acronym;
    std::string_view fullName;

    bool operator==(const ReadLine& other) const
    {
        return lineNumber == other.lineNumber && question == other.question && reason == other.reason &&
            acronym == other.acronym && fullName == other.fullName;
    }
};

std::vector<ReadLine> linesRead(std::string_view bytes)
{
    std::vector<ReadLine> lines;
    readAcronymList(
        bytes,
        [&lines](std::size_t number, std::string_view acronym, std::string_view fullName, std::string_view) {
            lines.push_back({number, true, PassedOver::NoComma, acronym, fullName});
        },
        [&lines](std::size_t number, PassedOver reason, std::string_view) {
            lines.push_back({number, false, reason, {}, {}});
        });
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const AcronymTable table = parseAcronyms(bytes);
    checkEntries(table);

    // The two variants below are compared line by line as the parser reads them, which is stricter
    // than comparing their tables and spares building two more.
    const std::vector<ReadLine> lines = linesRead(bytes);
    // A name may rightly end in a carriage return that was text (one followed by spaces, say), so
    // rather than forbid it, check that a CRLF line end reads exactly like a plain line feed.
    if (linesRead(withCrlfLineEnds(bytes)) != lines) {
        broken("CRLF line ends read differently from LF line ends", {});
    }
    // Whether the last line has its line feed or not, the questions are the same. When the input
    // already ends in one, the extra line feed adds an empty line, which must add nothing.
    if (linesRead(bytes + "\n") != lines) {
        broken("a final line feed changes the table", {});
    }

    return 0;
}
