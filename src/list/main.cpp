// starquill-list: checks a question list for the game, imports one from a flash-card app's or a
// spreadsheet's export, and makes one the list the installed game reads.

#include "list/list_commands.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Standard output written straight to the system, keeping the reason of the first write that
// failed. stdio keeps only that there was an error and drops what it held, so by the end, when
// the program tells why its output was lost, its errno says nothing any more.
class StandardOutput : public std::streambuf {
public:
    StandardOutput() { setp(buffer_, buffer_ + sizeof buffer_); }
    const Failure& failure() const { return failure_; }

protected:
    int_type overflow(int_type byte) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(byte, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(byte);
            pbump(1);
        }
        return traits_type::not_eof(byte);
    }

    int sync() override
    {
        // After a failure the rest is dropped: what got there is already not the whole.
        if (failure_.empty())
            failure_ =
                writeStandardOutput(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(buffer_, buffer_ + sizeof buffer_);
        return failure_.empty() ? 0 : -1;
    }

private:
    char buffer_[1 << 16];
    Failure failure_;
};

int runCommand(std::vector<std::string> arguments);

} // namespace

// A list cut short by a full disk must not pass for one written whole: every command's output,
// help and version included, is flushed and checked before the program says how it went.
int main(int argc, char** argv)
{
    useUtf8Console();
    StandardOutput standardOutput;
    std::streambuf* const formerOutput = std::cout.rdbuf(&standardOutput);
    // A player at a terminal sees each line as it comes; std::cerr, tied to std::cout, flushes it
    // first whatever standard output is, so that the two streams keep their order.
    if (standardOutputIsTerminal())
        std::cout.setf(std::ios::unitbuf);

    int status = runCommand(utf8Arguments(argc, argv));
    std::cout.flush();
    if (!standardOutput.failure().empty()) {
        std::cerr << "starquill-list: write error: " << standardOutput.failure() << std::endl;
        status = 2;
    }
    // The buffer goes with this frame, and std::cout outlives it.
    std::cout.rdbuf(formerOutput);
    return status;
}

namespace {

int runCommand(std::vector<std::string> arguments)
{
    CLI::App app{"Checks, imports and installs question lists for Starquill.", "starquill-list"};
    app.set_version_flag("--version", "starquill-list " STARQUILL_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 when all is well, 1 when there are findings, 2 when a file cannot be read or "
               "written or the command line is wrong. More in starquill-list(1).");

    std::string checkFile;
    CLI::App* check = app.add_subcommand(
        "check", "Tells, line by line, what in a list the game cannot ask or have answered.");
    check->add_option("FILE", checkFile,
                      "The list; by default the installed game's, else acronyms.txt in this folder.");

    ImportRequest import;
    bool header = false;
    bool noHeader = false;
    CLI::App* importCommand =
        app.add_subcommand("import", "Turns a tab-separated or CSV export of flash cards into a list.");
    importCommand->footer(
        "FILE is tab-separated when its name ends in .tsv or .tab, or when it ends in none of "
        "those nor .csv and its first line with text (more than spaces and tabs) holds a tab; "
        "otherwise the first comma or semicolon of that line (outside quotes) is the separator, a "
        "comma when there is neither. A first row whose two fields both name columns (term, "
        "definition, front, back...) is a header.");
    importCommand->add_option("FILE", import.file, "The export.")->required();
    importCommand->add_option("-o,--output", import.output,
                              "Writes the list there instead of to standard output.");
    CLI::Option* headerFlag = importCommand->add_flag("--header", header, "The first row names the columns.");
    importCommand->add_flag("--no-header", noHeader, "The first row is a question too.")
        ->excludes(headerFlag);
    importCommand->add_flag("--swap", import.swap, "The full name comes first, the acronym second.");
    importCommand->add_flag("--force", import.force, "Replaces an existing output file.");

    std::string useFile;
    std::string useDeckName;
    CLI::App* use = app.add_subcommand(
        "use", "Checks a list and makes it the installed game's, keeping the one before as a backup.");
    CLI::Option* useFileOption = use->add_option("FILE", useFile, "The list.");
    use->add_option("--deck", useDeckName, "One of the installed decks instead of a file (see decks).")
        ->excludes(useFileOption);

    CLI::App* decks = app.add_subcommand(
        "decks", "Lists the installed decks, marking the one the installed game reads now.");

    try {
        // CLI11 takes a list of arguments in reverse order, without the program's name.
        std::reverse(arguments.begin(), arguments.end());
        arguments.pop_back();
        app.parse(arguments);
        if (*use && useFile.empty() && useDeckName.empty())
            throw CLI::RequiredError("FILE or --deck");
    } catch (const CLI::ParseError& error) {
        // Help and the version are no errors; a command line that cannot be understood is.
        return app.exit(error) == 0 ? 0 : 2;
    }

    const PlayerEnvironment environment = currentPlayerEnvironment();
    try {
        if (*check)
            return checkList(checkFile, environment, std::cout, std::cerr);
        if (*importCommand) {
            import.header = header ? HeaderRow::Always : noHeader ? HeaderRow::Never : HeaderRow::Detect;
            return importList(import, std::cout, std::cerr);
        }
        if (*decks)
            return listDecks(installedDecksFolder(), environment, std::cout, std::cerr);
        if (!useDeckName.empty())
            return useDeck(useDeckName, installedDecksFolder(), environment, std::cout, std::cerr);
        return useList(useFile, installedDecksFolder(), environment, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "starquill-list: " << error.what() << std::endl;
        return 2;
    }
}

} // namespace
