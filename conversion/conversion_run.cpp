#include "conversion_run.h"

#include <algorithm>
#include <optional>

#include "body_codec.h"
#include "file_stream.h"
#include "memory_stream.h"
#include "output_file.h"

namespace swfconv {

namespace {

// Everything that differs between the two directions, one row each.
struct TConversionDirection {
    std::uint8_t newFormLetter;
    const char* outputSuffix;
    // Writes body, positioned at its start, in the new form to output; header is the input's.
    void (*writeBody)(TMemoryStream& body, TStream& output, const TSwfHeader& header);
    const char* messageMiddle;
};

void CompressBody(TMemoryStream& body, TStream& output, const TSwfHeader&) {
    WriteCompressedBody(body, output);
}

void DecompressBody(TMemoryStream& body, TStream& output, const TSwfHeader& header) {
    // The length field promises the plain file's size; less the header, a useful first guess for
    // the output buffer (none for a length that does not even cover the header).
    const std::size_t plainFileLength = header.FileLength();
    WriteDecompressedBody(body, output, std::max(plainFileLength, TSwfHeader::kSize) - TSwfHeader::kSize);
}

constexpr TConversionDirection kCompressing{kCompressedLetter, "_comp", CompressBody, "\" wurde komprimiert zu \""};
constexpr TConversionDirection kDecompressing{kUncompressedLetter, "_decomp", DecompressBody,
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

// Writes header and transformed body into a new output file and commits it.
void Convert(TFileStream& input, TSwfHeader header, const TConversionDirection& direction,
             const std::string& outputPath) {
    // Declared before the body so that the body is released first.
    TOutputFile output(outputPath, input.Handle());
    TMemoryStream body;
    input.SetPosition(TSwfHeader::kSize);
    // Negative for a file shorter than the header: CopyFrom reports that as a short read.
    body.CopyFrom(input, input.Size() - static_cast<std::int64_t>(TSwfHeader::kSize));

    header.bytes[TSwfHeader::kFormLetter] = direction.newFormLetter;
    WriteSwfHeader(output.Stream(), header);
    body.SetPosition(0);
    direction.writeBody(body, output.Stream(), header);
    body = TMemoryStream();
    output.Commit();
}

}  // namespace

std::string SuccessMessage(TSwfForm form, std::string_view inputPath, std::string_view outputPath,
                           const TPathRules& rules) {
    return MessageFor(DirectionFor(form), inputPath, outputPath, rules);
}

void RunConversion(TUserInterface& ui) {
    const std::optional<std::string> chosenPath = ui.ChooseSwfFile();
    if (!chosenPath) {
        return;
    }
    // Held, and so locked against other programs, until the run's last message is dismissed.
    TFileStream input = TFileStream::OpenForReading(*chosenPath);
    TSwfHeader header;
    input.SetPosition(0);
    ReadSwfHeader(input, header);
    const TSwfForm form = ClassifySwfHeader(header);
    if (form == sfNotSwf) {
        ui.ShowInfoMessage(kNotSwfMessage);
        return;
    }
    const TConversionDirection& direction = DirectionFor(form);
    const std::string outputPath = BuildOutputPath(*chosenPath, direction.outputSuffix);
    Convert(input, header, direction, outputPath);
    ui.ShowInfoMessage(MessageFor(direction, *chosenPath, outputPath, kNativePathRules));
}

}  // namespace swfconv
