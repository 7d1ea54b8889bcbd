// Feeds arbitrary bytes to the list check of starquill-list and checks what its users rely on: it
// counts the same questions as the game reads from those bytes, agrees with the game on whether
// there is a question at all, and names only lines that the list has, each with a message.

#include "content/acronyms.hpp"
#include "content/list_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

[[noreturn]] void broken(const char* promise)
{
    std::fprintf(stderr, "Broken promise: %s\n", promise);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const ListReport report = checkAcronymList(bytes);
    const AcronymTable table = parseAcronyms(bytes);
    if (report.questions != table.size())
        broken("the check counts other questions than the game reads");
    const bool noQuestionFound =
        std::any_of(report.findings.begin(), report.findings.end(),
                    [](const Finding& f) { return f.kind == FindingKind::NoQuestion; });
    if (table.empty() != noQuestionFound)
        broken("the check and the game disagree on whether the list has a question");

    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    if (report.passedOver + report.questions > lines || report.unanswerable > report.questions)
        broken("the check counts more lines or entries than the list has");
    for (const Finding& finding : report.findings) {
        if (finding.lineNumber > lines || finding.message.empty())
            broken("a finding names no line of the list, or says nothing");
    }
    if (!hasProblems(report) && (report.unanswerable > 0 || report.passedOver > 0))
        broken("a list with lines passed over or unanswerable entries passes the check");
    return 0;
}
