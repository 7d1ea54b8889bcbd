/*
 * Reads a question list as the game reads it and reports, line by line, what would be lost,
 * replaced, shown wrongly or impossible to answer. checkAcronymList works in two passes: the line
 * reader's callbacks first note encoding faults, passed-over lines and repeats while filling a
 * table of kept questions, then a walk over that table looks for answers nobody can type. The
 * second pass needs the finished table, since a later line may replace a question or give its full
 * name another acronym. hasProblems, formatFinding and formatSummary work on the finished report
 * alone.
 */
#include "content/list_check.hpp"

#include "content/text_encoding.hpp"

#include <utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// The one thing that makes an answer impossible: text entry takes the characters 32 to 126 and
// nothing else, and the ship only falls in two of the three modes.
bool isTypeable(char byte)
{
    // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above
    // 126.
    return byte >= 32 && byte <= 126;
}

// Returns the position of the first byte that cannot be typed, or npos when the whole text can be.
// Every byte before that position is ASCII, so in valid UTF-8 it is where a character starts, as
// describeCharacterAt needs.
std::string_view::size_type firstUntypeable(std::string_view text)
{
    for (std::string_view::size_type i = 0; i < text.size(); ++i) {
        if (!isTypeable(text[i]))
            return i;
    }
    return std::string_view::npos;
}

std::string hex(unsigned value, int digits)
{
    char buffer[16];
    // The digits are a minimum, padded with zeros: with 4, 0x9 gives 0009, while 0x1F600 keeps its
    // five digits.
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
    return buffer;
}

// Names the character that starts at `at` of `text` the way the player sees it in the game: as
// UTF-8 when the text is valid UTF-8, and otherwise as the Windows-1252 character of that one byte.
std::string describeCharacterAt(std::string_view text, std::string_view::size_type at)
{
    char32_t character = static_cast<unsigned char>(text[at]);
    std::string_view::size_type length = 1;
    if (isValidUtf8(text)) {
        auto it = text.begin() + static_cast<std::string_view::difference_type>(at);
        const auto start = it;
        // The unchecked decoder tests neither bounds nor form, so it may run only after the whole
        // text has proved valid. For the bytes C3 A9 it gives U+00E9 and moves two bytes on, which
        // sets the length to quote.
        character = utf8::unchecked::next(it);
        length = static_cast<std::string_view::size_type>(it - start);
    } else if (character >= 0x80) {
        return "the byte 0x" + hex(character, 2) + " (not UTF-8, shown as U+" +
            hex(static_cast<unsigned>(windows1252Character(static_cast<unsigned char>(character))), 4) + ")";
    }
    const std::string codePoint = "U+" + hex(static_cast<unsigned>(character), 4);
    if (character == '\t')
        return "a tab (" + codePoint + ")";
    // The range 0x80 to 0x9F gets here only as decoded UTF-8, such as C2 85 for U+0085; a lone
    // byte of that range has already returned above.
    if (character < 0x20 || (character >= 0x7F && character <= 0x9F))
        return "the control character " + codePoint;
    return "\"" + std::string(text.substr(at, length)) + "\" (" + codePoint + ")";
}

std::string passedOverMessage(PassedOver reason)
{
    switch (reason) {
    case PassedOver::NoComma: return "no comma: a question is an acronym, a comma and its full name";
    case PassedOver::NothingAfterComma: return "nothing after the first comma: the full name is missing";
    case PassedOver::EmptyAcronym: return "no acronym before the first comma";
    case PassedOver::EmptyFullName: return "the full name after the first comma is only spaces";
    }
    return {};
}

FindingKind findingOf(PassedOver reason)
{
    switch (reason) {
    case PassedOver::NoComma: return FindingKind::NoComma;
    case PassedOver::NothingAfterComma: return FindingKind::NothingAfterComma;
    case PassedOver::EmptyAcronym: return FindingKind::EmptyAcronym;
    case PassedOver::EmptyFullName: return FindingKind::EmptyFullName;
    }
    return FindingKind::NoComma;
}

// Adds at most one finding a line, for the first invalid byte, however many follow.
void checkEncoding(std::vector<Finding>& findings, std::size_t lineNumber, std::string_view line)
{
    // Most lists are plain ASCII, which is valid UTF-8 whatever it holds.
    if (std::all_of(line.begin(), line.end(),
                    [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return;
    const auto invalid = utf8::find_invalid(line.begin(), line.end());
    if (invalid == line.end())
        return;
    // The column counts bytes from 1, not characters: in a line of C3 A9, a comma and FF, the FF
    // is at column 4.
    const auto column = static_cast<std::size_t>(invalid - line.begin()) + 1;
    findings.push_back({lineNumber, FindingKind::InvalidUtf8,
                        "not valid UTF-8 (byte 0x" + hex(static_cast<unsigned char>(*invalid), 2) +
                            " at column " + std::to_string(column) +
                            "): the game shows this text byte by byte, as Windows-1252"});
}

// The question a line asks, as long as no later line replaces it.
struct KeptQuestion {
    std::size_t lineNumber;
    // Both views point into the bytes given to checkAcronymList, which must stay in place until it
    // returns; the findings copy what they quote.
    std::string_view acronym; // as written, before upper-casing
    std::string_view fullName;
};

} // namespace

ListReport checkAcronymList(std::string_view bytes)
{
    ListReport report;
    if (startsWithByteOrderMark(bytes)) {
        report.findings.push_back(
            {1, FindingKind::ByteOrderMark, "starts with a byte-order mark, which the game skips (allowed)"});
    }

    // Keyed by the upper-cased acronym, as the game's table is, so that "abc" and "ABC" are one
    // question.
    std::unordered_map<std::string, KeptQuestion> questions;
    readAcronymList(
        bytes,
        [&](std::size_t lineNumber, std::string_view acronymField, std::string_view fullName,
            std::string_view line) {
            checkEncoding(report.findings, lineNumber, line);
            std::string acronym(acronymField);
            toUpperAscii(acronym);
            const KeptQuestion question{lineNumber, acronymField, fullName};
            // When the acronym is already there, try_emplace leaves the old question untouched, so
            // the message below can still name its line.
            const auto [found, added] = questions.try_emplace(std::move(acronym), question);
            if (added)
                return;
            report.findings.push_back({lineNumber, FindingKind::RepeatedAcronym,
                                       "acronym \"" + found->first + "\" again: this line replaces line " +
                                           std::to_string(found->second.lineNumber) +
                                           ", whose question the game never asks"});
            found->second = question;
        },
        [&](std::size_t lineNumber, PassedOver reason, std::string_view line) {
            checkEncoding(report.findings, lineNumber, line);
            ++report.passedOver;
            report.findings.push_back({lineNumber, findingOf(reason), passedOverMessage(reason)});
        });
    // Counts distinct acronyms rather than question lines, so a replaced line does not count.
    report.questions = questions.size();

    // Acronym and Challenge Mode take any acronym of the very words shown, so an acronym that
    // cannot be typed still has an answer when another one of the same full name can be.
    std::unordered_set<std::string_view> namesWithTypeableAcronym;
    bool namesCollected = false;
    for (const auto& [acronym, question] : questions) {
        const auto untypeableInAcronym = firstUntypeable(acronym);
        const auto untypeableInName = firstUntypeable(question.fullName);
        bool unanswerable = false;
        if (untypeableInAcronym != std::string_view::npos) {
            // Filled in one go at the first acronym that cannot be typed, because the map's order
            // is unspecified and a typeable one may come later. A list without such acronyms is
            // spared this extra walk.
            if (!namesCollected) {
                for (const auto& [otherAcronym, other] : questions) {
                    if (firstUntypeable(otherAcronym) == std::string_view::npos)
                        namesWithTypeableAcronym.insert(other.fullName);
                }
                namesCollected = true;
            }
            // With "É,Energy" and "E,Energy" the first is no finding, as E answers it too. Full
            // names must match byte for byte.
            if (namesWithTypeableAcronym.count(question.fullName) == 0) {
                unanswerable = true;
                report.findings.push_back({question.lineNumber, FindingKind::Unanswerable,
                                           "\"" + std::string(question.acronym) +
                                               "\" cannot be answered in Acronym Mode and Challenge Mode: " +
                                               describeCharacterAt(question.acronym, untypeableInAcronym) +
                                               " cannot be typed"});
            }
        }
        // Another entry cannot help here, since Term Mode wants the full name itself.
        if (untypeableInName != std::string_view::npos) {
            unanswerable = true;
            report.findings.push_back(
                {question.lineNumber, FindingKind::Unanswerable,
                 "\"" + std::string(question.fullName) + "\" cannot be answered in Term Mode: " +
                     describeCharacterAt(question.fullName, untypeableInName) + " cannot be typed"});
        }
        // An entry that fails on both acronym and full name gives two findings but counts once.
        if (unanswerable)
            ++report.unanswerable;
    }

    if (questions.empty()) {
        report.findings.push_back({0, FindingKind::NoQuestion,
                                   "no question in this list: the game refuses to start a game with it"});
    }
    // The whole-list finding goes last; the rest follow the lines.
    std::stable_sort(report.findings.begin(), report.findings.end(), [](const Finding& a, const Finding& b) {
        const auto order = [](const Finding& f) { return f.lineNumber == 0 ? SIZE_MAX : f.lineNumber; };
        return order(a) < order(b);
    });
    return report;
}

// Repeats and invalid UTF-8 count as problems although the game still plays such a list; a
// byte-order mark alone does not.
bool hasProblems(const ListReport& report)
{
    return std::any_of(report.findings.begin(), report.findings.end(),
                       [](const Finding& finding) { return finding.kind != FindingKind::ByteOrderMark; });
}

std::string formatFinding(const std::string& fileName, const Finding& finding)
{
    // A finding about the whole list leaves out the number, giving "name: message" instead of
    // "name:5: message".
    if (finding.lineNumber == 0)
        return fileName + ": " + finding.message;
    return fileName + ":" + std::to_string(finding.lineNumber) + ": " + finding.message;
}

std::string formatSummary(const ListReport& report)
{
    // Zero takes the plural, as in "1 question, 0 lines passed over".
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    return count(report.questions, "question", "questions") + ", " +
        count(report.passedOver, "line passed over", "lines passed over") + ", " +
        count(report.unanswerable, "entry that cannot be answered", "entries that cannot be answered");
}
