#include "conversion_run.h"

#include <algorithm>
#include <optional>

#include "body_codec.h"
#include "file_stream.h"
#include "memory_stream.h"
#include "output_file.h"
#include "progress.h"

namespace swfconv {

namespace {

// The share of the whole at the end of reading the body and of transforming it (writing ends the
// whole), as their times compare for a movie read from the disk cache: deflate at level 9 is
// nearly all of a compression; writing the plain output is a third of a decompression.
struct TProgressPlan {
    int readEnd;
    int transformEnd;
};

// Everything that differs between the two directions, one row each.
struct TConversionDirection {
    std::uint8_t newFormLetter;
    const char* outputSuffix;
    // Writes body, positioned at its start, in the new form to output; header is the input's.
    void (*writeBody)(TMemoryStream& body, TStream& output, const TSwfHeader& header, TProgressMeter& progress);
    const char* messageMiddle;
    TProgressPlan progressPlan;
};

void CompressBody(TMemoryStream& body, TStream& output, const TSwfHeader&, TProgressMeter& progress) {
    WriteCompressedBody(body, output, &progress);
}

void DecompressBody(TMemoryStream& body, TStream& output, const TSwfHeader& header, TProgressMeter& progress) {
    // The length field promises the plain file's size; less the header, a useful first guess for
    // the output buffer (none for a length that does not even cover the header).
    const std::size_t plainFileLength = header.FileLength();
    WriteDecompressedBody(body, output, std::max(plainFileLength, TSwfHeader::kSize) - TSwfHeader::kSize, &progress);
}

constexpr TConversionDirection kCompressing{
    kCompressedLetter, "_comp", CompressBody, "\" wurde komprimiert zu \"", {.readEnd = 3, .transformEnd = 95}};
constexpr TConversionDirection kDecompressing{
    kUncompressedLetter, "_decomp", DecompressBody, "\" wurde dekomprimiert zu \"", {.readEnd = 5, .transformEnd = 70}};

// The direction for the input's form, which is an SWF form.
const TConversionDirection& DirectionFor(TSwfForm form) {
    return form == sfUncompressed ? kCompressing : kDecompressing;
}

std::string MessageFor(const TConversionDirection& direction, std::string_view inputPath, std::string_view outputPath,
                       const TPathRules& rules) {
    return "Die SWF-Datei \"" + ExtractFileName(inputPath, rules) + direction.messageMiddle +
           ExtractFileName(outputPath, rules) + "\".";
}

// The body is read in pieces of this size, with the progress told between them.
constexpr std::int64_t kReadStep = std::int64_t{8} << 20;

// Copies count bytes from input's position into body, in one growth of the body and in pieces.
// A negative count (a file shorter than its header) is a short read, as CopyFrom reports it.
void ReadBody(TFileStream& input, std::int64_t count, TMemoryStream& body, TProgressMeter& progress) {
    progress.BeginStage(count > 0 ? static_cast<std::uint64_t>(count) : 0);
    if (count > kReadStep) {
        body.ReserveFor(count);
    }
    std::int64_t done = 0;
    do {
        const std::int64_t piece = count > 0 ? std::min(count - done, kReadStep) : count;
        body.CopyFrom(input, piece);
        done += piece;
        progress.Advance(static_cast<std::uint64_t>(done));
    } while (done < count);
}

// Writes header and transformed body into a new output file and commits it.
void Convert(TFileStream& input, TSwfHeader header, const TConversionDirection& direction,
             const std::string& outputPath, TProgressSink& sink) {
    TProgressMeter progress(sink, {direction.progressPlan.readEnd, direction.progressPlan.transformEnd, kWholeShare});
    // Declared before the body so that the body is released first.
    TOutputFile output(outputPath, input.Handle());
    TMemoryStream body;
    input.SetPosition(TSwfHeader::kSize);
    ReadBody(input, input.Size() - static_cast<std::int64_t>(TSwfHeader::kSize), body, progress);

    header.bytes[TSwfHeader::kFormLetter] = direction.newFormLetter;
    WriteSwfHeader(output.Stream(), header);
    body.SetPosition(0);
    direction.writeBody(body, output.Stream(), header, progress);
    // The last moment a cancel is met: once the commit has begun, the output is the user's.
    progress.Finish();
    body = TMemoryStream();
    output.Commit();
}

}  // namespace

std::string SuccessMessage(TSwfForm form, std::string_view inputPath, std::string_view outputPath,
                           const TPathRules& rules) {
    return MessageFor(DirectionFor(form), inputPath, outputPath, rules);
}

std::string ProgressText(std::string_view inputPath, const TPathRules& rules) {
    return "Die SWF-Datei \"" + ExtractFileName(inputPath, rules) + "\" wird konvertiert …";
}

void RunConversion(TUserInterface& ui) {
    const std::optional<std::string> chosenPath = ui.ChooseSwfFile();
    if (!chosenPath) {
        return;
    }
    try {
        // Held, and so locked against other programs, until the run's last message is dismissed.
        std::optional<TFileStream> input;
        std::string message;
        ui.RunWithProgress(ProgressText(*chosenPath), [&](TProgressSink& progress) {
            input = TFileStream::OpenForReading(*chosenPath);
            TSwfHeader header;
            input->SetPosition(0);
            ReadSwfHeader(*input, header);
            const TSwfForm form = ClassifySwfHeader(header);
            if (form == sfNotSwf) {
                message = kNotSwfMessage;
                return;
            }
            const TConversionDirection& direction = DirectionFor(form);
            const std::string outputPath = BuildOutputPath(*chosenPath, direction.outputSuffix);
            Convert(*input, header, direction, outputPath, progress);
            message = MessageFor(direction, *chosenPath, outputPath, kNativePathRules);
        });
        ui.ShowInfoMessage(message);
    } catch (const TConversionCancelled&) {
        // As if no file had been chosen: no message, and nothing left on disk.
    }
}

}  // namespace swfconv
