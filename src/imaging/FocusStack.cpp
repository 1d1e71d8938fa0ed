#include "imaging/FocusStack.h"

#include "imaging/PictureFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

// Shares of the whole run: reading the inputs, aligning, fusing.
constexpr int kCheckEnd = 5;
constexpr int kAlignEnd = 55;
constexpr int kFuseEnd = 99;

// How often a silent tool still gives the window a turn.
constexpr int kPollMs = 100;
// What is kept of a tool's error output for the message.
constexpr qsizetype kErrorTail = 16 * 1024;
constexpr int kErrorLines = 6;

std::string LastLines(const QByteArray& text, bool skipInfo)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(text).split('\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !(skipInfo && trimmed.contains(QLatin1String(": info: "))))
            lines << trimmed;
    }
    while (lines.size() > kErrorLines)
        lines.removeFirst();
    return lines.join('\n').toStdString();
}

} // namespace

// Where in the whole run one tool's lines move the bar: each line that starts
// with one of the markers is one step of steps.
struct TFocusStack::TStep {
    std::string Label;
    int From = 0;
    int To = 100;
    int Steps = 1;
    std::vector<QByteArray> Markers;
    int Done = 0;
    int Total = 0; // pictures, for the label

    int Percent() const { return From + (To - From) * std::min(Done, Steps) / std::max(Steps, 1); }
};

std::string FindStackTool(const char* name)
{
    const char* folder = std::getenv(kStackToolsVariable);
    QStringList paths;
    if (folder && *folder)
        paths << QString::fromLocal8Bit(folder);
    QString found;
    if (!paths.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name), paths);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    return found.toStdString();
}

void TFocusStack::Report(const std::string& label, int percent)
{
    if (progress_)
        progress_(label, percent);
    if (cancelled_)
        throw EFocusStackCancelled();
}

void TFocusStack::RunTool(const TStackTool& tool, const std::vector<std::string>& arguments, TStep& step)
{
    const std::string path = FindStackTool(tool.Name);
    if (path.empty())
        throw EFocusStackError(std::string("Focus stacking needs the program ") + tool.Name
                               + ", which was not found.\nInstall the package " + tool.Package + ".");
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);

    QProcess process;
    process.start(QString::fromStdString(path), args, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        throw EFocusStackError(std::string("The program ") + tool.Name + " could not be started ("
                               + process.errorString().toStdString() + ").\nReinstall the package " + tool.Package
                               + ".");

    QByteArray pending, errors;
    auto consume = [&](QByteArray chunk, bool isErrors) {
        if (isErrors) {
            errors += chunk;
            if (errors.size() > kErrorTail)
                errors = errors.right(kErrorTail);
        }
        pending += chunk;
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            for (const QByteArray& marker : step.Markers)
                if (line.startsWith(marker)) {
                    ++step.Done;
                    break;
                }
        }
        // A tool that writes no line breaks must not grow this without end.
        if (pending.size() > kErrorTail)
            pending = pending.right(kErrorTail);
    };
    try {
        for (;;) {
            const bool finished = process.waitForFinished(kPollMs) || process.state() == QProcess::NotRunning;
            consume(process.readAllStandardOutput(), false);
            consume(process.readAllStandardError(), true);
            if (finished)
                break;
            Report(step.Label, step.Percent());
        }
    } catch (...) {
        process.kill();
        process.waitForFinished(-1);
        throw;
    }
    // Ctrl+C in a terminal reaches the tool as well: a stop asked for is no failure.
    Report(step.Label, step.Percent());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::string how = process.exitStatus() != QProcess::NormalExit
                              ? "crashed"
                              : "failed (exit code " + std::to_string(process.exitCode()) + ")";
        std::string tail = LastLines(errors, true);
        if (tail.empty())
            tail = LastLines(errors, false);
        throw EFocusStackError(std::string("Focus stacking failed: ") + tool.Name + " " + how + "."
                               + (tail.empty() ? std::string() : "\n" + tail));
    }
    step.Done = step.Steps;
    Report(step.Label, step.Percent());
}

TBitmap TFocusStack::Fuse(const std::vector<std::string>& pictures)
{
    cancelled_ = false;
    const int n = static_cast<int>(pictures.size());
    if (n < 2)
        throw EFocusStackError("Focus stacking needs at least 2 pictures, not " + std::to_string(n) + ".");
    // The tools before any work, so a missing one is told at once.
    for (const TStackTool& tool : {kAlignTool, kFuseTool})
        if ((align_ || tool.Name != kAlignTool.Name) && FindStackTool(tool.Name).empty())
            throw EFocusStackError(std::string("Focus stacking needs the program ") + tool.Name
                                   + ", which was not found.\nInstall the package " + tool.Package + ".");

    // Our reader checks what each file claims before the tools spend minutes on it.
    int width = 0, height = 0;
    std::vector<std::string> inputs;
    for (int i = 0; i < n; ++i) {
        const std::string& file = pictures[static_cast<std::size_t>(i)];
        Report("Checking picture " + std::to_string(i + 1) + " of " + std::to_string(n), kCheckEnd * i / n);
        int w = 0, h = 0;
        {
            const TBitmap picture = LoadPictureFile(file);
            w = picture.Width();
            h = picture.Height();
        }
        if (i == 0) {
            width = w, height = h;
        } else if (w != width || h != height) {
            throw EFocusStackError("The pictures of a focus stack must all be of one size: "
                                   + QFileInfo(QString::fromStdString(pictures[0])).fileName().toStdString() + " is "
                                   + std::to_string(width) + " x " + std::to_string(height) + ", "
                                   + QFileInfo(QString::fromStdString(file)).fileName().toStdString() + " "
                                   + std::to_string(w) + " x " + std::to_string(h) + ".");
        }
        // Absolute, so a name that starts with "-" is never read as an option.
        inputs.push_back(QFileInfo(QString::fromStdString(file)).absoluteFilePath().toStdString());
    }

    QTemporaryDir work(QDir::tempPath() + "/kavelo-stack-XXXXXX");
    if (!work.isValid())
        throw EFocusStackError("No temporary folder for focus stacking: " + work.errorString().toStdString());
    const std::string prefix = work.filePath("aligned_").toStdString();
    const std::string result = work.filePath("fused.tif").toStdString();

    QStringList toFuse;
    if (align_) {
        // -m: a focus series changes the magnification a little from shot to
        // shot; -C: keep only what every shot covers; the order is the focus order.
        TStep align{"Aligning " + std::to_string(n) + " pictures", kCheckEnd, kAlignEnd, 2 * n - 1,
                    {"Creating control points", "remapping"}};
        std::vector<std::string> alignArgs = {"-v", "-m", "-C", "--use-given-order", "-a", prefix};
        alignArgs.insert(alignArgs.end(), inputs.begin(), inputs.end());
        Report(align.Label, align.From);
        RunTool(kAlignTool, alignArgs, align);

        const QStringList aligned = QDir(work.path()).entryList({"aligned_*.tif"}, QDir::Files, QDir::Name);
        if (aligned.size() != n)
            throw EFocusStackError("Focus stacking failed: " + std::string(kAlignTool.Name) + " made "
                                   + std::to_string(aligned.size()) + " aligned pictures of " + std::to_string(n)
                                   + ".");
        for (const QString& name : aligned)
            toFuse << work.filePath(name);
    } else {
        for (const std::string& input : inputs)
            toFuse << QString::fromStdString(input);
    }

    // Contrast alone decides, each pixel from one shot (hard mask): the usual
    // weights for a focus series. A contrast window wider than the default
    // keeps flat parts from flickering between shots, which would mix the
    // blurred shots back in. PackBits, which our TIFF reader reads.
    TStep fuse{"Fusing " + std::to_string(n) + " pictures", align_ ? kAlignEnd : kCheckEnd, kFuseEnd, 4 * n + 1,
               {"enfuse: info: loading next image", "enfuse: info: generating", "enfuse: info: collapsing"}};
    std::vector<std::string> fuseArgs = {"-v",
                                         "--exposure-weight=0",
                                         "--saturation-weight=0",
                                         "--contrast-weight=1",
                                         "--hard-mask",
                                         "--contrast-window-size=9",
                                         "--depth=8",
                                         "--compression=packbits",
                                         "--output=" + result};
    for (const QString& file : toFuse)
        fuseArgs.push_back(file.toStdString());
    Report(fuse.Label, fuse.From);
    RunTool(kFuseTool, fuseArgs, fuse);

    if (!QFileInfo::exists(QString::fromStdString(result)))
        throw EFocusStackError("Focus stacking failed: " + std::string(kFuseTool.Name) + " wrote no picture.");
    Report("Reading the result", kFuseEnd);
    TBitmap fused;
    try {
        fused = LoadPictureFile(result);
    } catch (const std::exception& e) {
        throw EFocusStackError("Focus stacking failed: the fused picture cannot be read (" + std::string(e.what())
                               + ").");
    }
    // Cropping to what every shot covers may shrink it, never grow it.
    if (fused.Width() < 1 || fused.Height() < 1 || fused.Width() > width || fused.Height() > height)
        throw EFocusStackError("Focus stacking failed: the fused picture is " + std::to_string(fused.Width()) + " x "
                               + std::to_string(fused.Height()) + ", the pictures " + std::to_string(width) + " x "
                               + std::to_string(height) + ".");
    Report("Done", 100);
    return fused;
}
