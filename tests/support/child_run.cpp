/*
 * Runs the whole converter against a scripted desktop, in this process or in a child, and carries
 * what the desktop saw back as tagged, tab-separated text lines. In a child, the outcome goes out
 * on the report descriptor; the parent waits for the end, parses the text and then fills in how
 * the process itself ended.
 */
#include "child_run.h"

#include <unistd.h>

#include <sstream>

#include "program.h"
#include "scripted_desktop.h"

namespace swfconv::test {

namespace fs = std::filesystem;

// Returns the /proc/<pid>/fd entry rather than its target, so even an unnamed file can be reached
// through it. If that directory cannot be opened, the loop has nothing to visit and the result is
// empty.
std::optional<std::string> FileBeingWrittenBy(pid_t pid, const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        const std::string target = fs::read_symlink(entry.path(), unreadable).string();
        // An unnamed file shows as "<folder>/#<inode> (deleted)", a named one under its name; the
        // input and the older output are held open too.
        const std::string prefix = folder.string() + "/";
        // The comparison is textual, so folder must be spelt as the kernel spells it: absolute and
        // with links resolved. For /tmp/t, "/tmp/t/#12 (deleted)" matches and "/tmp/t/out.swf"
        // does not.
        if (!unreadable && target.starts_with(prefix) &&
            (target.starts_with(prefix + "#") || target.starts_with(prefix + ".swfconv-"))) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

std::string TRunOutcome::Describe() const {
    std::ostringstream text;
    if (exited) {
        text << "exit status " << exitStatus;
    } else {
        text << "killed by signal " << signal;
    }
    if (failureKind) {
        text << ", report " << *failureKind << " \"" << failureMessage.value_or("") << "\"";
    }
    for (const std::string& info : infoMessages) {
        text << ", message \"" << info << "\"";
    }
    return text.str();
}

TRunOutcome RunProgramHere(const std::string& path, const std::function<void()>& beforeChoosing) {
    TScriptedDesktop desktop(path);
    desktop.beforeChoosing = beforeChoosing;
    TRunOutcome outcome;
    outcome.exitStatus = RunProgram(desktop);
    outcome.exited = true;
    outcome.failureKind = desktop.failureKind;
    outcome.failureMessage = desktop.failureMessage;
    outcome.infoMessages = desktop.messages;
    return outcome;
}

void WriteOutcome(int fd, const TRunOutcome& outcome) {
    std::string text = "status\t" + std::to_string(outcome.exitStatus) + "\n";
    if (outcome.failureKind) {
        text += "report\t" + *outcome.failureKind + "\t" + outcome.failureMessage.value_or("") + "\n";
    }
    for (const std::string& info : outcome.infoMessages) {
        text += "info\t" + info + "\n";
    }
    Report(fd, text);
}

// Takes "report" and "info" lines and skips other tags, "status" among them, because the exit
// status comes from the process itself. Nothing is escaped, so a message must hold no line break
// to come back whole.
void ParseOutcome(const std::string& text, TRunOutcome& outcome) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        const std::string tag = line.substr(0, tab);
        const std::string rest = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (tag == "report") {
            const auto second = rest.find('\t');
            outcome.failureKind = rest.substr(0, second);
            // Splits at the first tab after the kind, so later tabs stay in the message.
            outcome.failureMessage = second == std::string::npos ? std::string() : rest.substr(second + 1);
        } else if (tag == "info") {
            outcome.infoMessages.push_back(rest);
        }
    }
}

TChildProcess StartProgramInChild(const std::string& path, const TChildSetup& setup) {
    return StartChild([&path, &setup](int reportFd) {
        // Must come before the exec below: limits and environment variables set here carry over
        // into the new program.
        if (setup.prepare) {
            setup.prepare();
        }
        if (setup.freshProcess) {
            const std::string fd = std::to_string(reportFd);
            ::execl(RELIABILITY_CONVERT_ONCE, RELIABILITY_CONVERT_ONCE, path.c_str(), fd.c_str(),
                    static_cast<char*>(nullptr));
            // Reached when execl failed, since on success it does not return; no outcome has been
            // reported then.
            return 121;
        }
        const TRunOutcome outcome = RunProgramHere(path, setup.beforeChoosing);
        WriteOutcome(reportFd, outcome);
        return outcome.exitStatus;
    });
}

TRunOutcome WaitForProgram(TChildProcess child) {
    const TChildEnd end = WaitForChild(child);
    TRunOutcome outcome;
    // A child killed before it reported leaves the failure fields and messages empty; the fields
    // below still tell how it ended.
    ParseOutcome(end.report, outcome);
    outcome.maxRssKiB = end.maxRssKiB;
    outcome.exited = end.exited;
    outcome.exitStatus = end.exitStatus;
    outcome.signal = end.signal;
    return outcome;
}

TRunOutcome RunProgramInChild(const std::string& path, const TChildSetup& setup) {
    return WaitForProgram(StartProgramInChild(path, setup));
}

}  // namespace swfconv::test
