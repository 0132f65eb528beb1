#include "conversion_run.h"

#include <cstdint>
#include <optional>

#include "body_codec.h"
#include "failures.h"
#include "file_blocks.h"
#include "file_stream.h"
#include "io_thread.h"
#include "output_file.h"
#include "progress.h"

namespace swfconv {

namespace {

// Everything that differs between the two directions, one row each.
struct TConversionDirection {
    std::uint8_t newFormLetter;
    const char* outputSuffix;
    // Writes the body, block by block, in the new form to output.
    void (*writeBody)(TBlockSource& body, TBlockSink& output, TProgressMeter* progress);
    const char* messageMiddle;
};

constexpr TConversionDirection kCompressing{kCompressedLetter, "_comp", WriteCompressedBody,
                                            "\" wurde komprimiert zu \""};
constexpr TConversionDirection kDecompressing{kUncompressedLetter, "_decomp", WriteDecompressedBody,
                                              "\" wurde dekomprimiert zu \""};

// The direction for the input's form, which is an SWF form.
const TConversionDirection& DirectionFor(TSwfForm form) {
    return form == sfUncompressed ? kCompressing : kDecompressing;
}

std::string MessageFor(const TConversionDirection& direction, std::string_view inputPath, std::string_view outputPath,
                       const TPathRules& rules) {
    return "Die SWF-Datei \"" + ExtractFileName(inputPath, rules) + direction.messageMiddle +
           ExtractFileName(outputPath, rules) + "\".";
}

// Writes header and transformed body into a new output file and commits it. The body passes
// through in blocks, read ahead and written behind the codec on a thread of their own.
void Convert(TFileStream& input, TSwfHeader header, const TConversionDirection& direction,
             const std::string& outputPath, TProgressSink& sink) {
    TOutputFile output(outputPath, input.Handle());
    const std::int64_t bodyLength = input.Size() - static_cast<std::int64_t>(TSwfHeader::kSize);
    if (bodyLength < 0) {
        // A file shorter than its header: the body's copy falls short before anything is written.
        throw EReadError(kReadErrorMessage);
    }
    header.bytes[TSwfHeader::kFormLetter] = direction.newFormLetter;
    WriteSwfHeader(output.Stream(), header);
    TProgressMeter progress(sink, static_cast<std::uint64_t>(bodyLength));
    {
        // Declared before the blocks, which it serves until they are gone.
        TIoThread io;
        TFileBlockReader body(io, input, TSwfHeader::kSize, bodyLength);
        TFileBlockWriter written(io, output.Stream());
        direction.writeBody(body, written, &progress);
    }
    // The last moment a cancel is met: once the commit has begun, the output is the user's.
    progress.Finish();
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
