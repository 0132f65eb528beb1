#include "conversion_run.h"

#include <optional>

#include "body_codec.h"
#include "file_stream.h"
#include "memory_stream.h"
#include "output_file.h"

namespace swfconv {

namespace {

struct TConversionDirection {
    std::uint8_t newFormLetter;
    const char* outputSuffix;
    const char* messageMiddle;
};

TConversionDirection DirectionFor(TSwfForm form) {
    if (form == sfUncompressed) {
        return {kCompressedLetter, "_comp", "\" wurde komprimiert zu \""};
    }
    return {kUncompressedLetter, "_decomp", "\" wurde dekomprimiert zu \""};
}

// Writes header and transformed body into a new output file and commits it.
void Convert(TFileStream& input, TSwfHeader header, TSwfForm form, const std::string& outputPath) {
    // Declared before the body so that the body is released first.
    TOutputFile output(outputPath);
    TMemoryStream body;
    input.SetPosition(TSwfHeader::kSize);
    // Negative for a file shorter than the header: CopyFrom reports that as a short read.
    body.CopyFrom(input, input.Size() - static_cast<std::int64_t>(TSwfHeader::kSize));

    header.bytes[TSwfHeader::kFormLetter] = DirectionFor(form).newFormLetter;
    WriteSwfHeader(output.Stream(), header);
    body.SetPosition(0);
    if (form == sfUncompressed) {
        WriteCompressedBody(body, output.Stream());
    } else {
        // The length field promises the plain size; a useful first guess for the output buffer.
        const std::uint32_t plainLength = header.FileLength();
        WriteDecompressedBody(body, output.Stream(), plainLength > TSwfHeader::kSize ? plainLength - TSwfHeader::kSize : 0);
    }
    body = TMemoryStream();
    output.Commit();
}

}  // namespace

std::string SuccessMessage(TSwfForm form, std::string_view inputPath, std::string_view outputPath,
                           const TPathRules& rules) {
    return "Die SWF-Datei \"" + ExtractFileName(inputPath, rules) + DirectionFor(form).messageMiddle +
           ExtractFileName(outputPath, rules) + "\".";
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
    const std::string outputPath = BuildOutputPath(*chosenPath, DirectionFor(form).outputSuffix);
    Convert(input, header, form, outputPath);
    ui.ShowInfoMessage(SuccessMessage(form, *chosenPath, outputPath));
}

}  // namespace swfconv
