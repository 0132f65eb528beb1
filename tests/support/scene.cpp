/*
 * Sets up a folder with a movie and perhaps an older output, and checks that folder after a run.
 * The TScene constructor keeps in memory the bytes it writes, and ExpectNothingLost and
 * ExpectConverted hold the files on disk against them. ExpectFailureReport looks at the outcome
 * alone, so a test of a failed run needs ExpectNothingLost as well to cover the files.
 */
#include "scene.h"

#include "conversion_run.h"
#include "files.h"
#include "swf_files.h"
#include "zlib_oracle.h"

namespace swfconv::test {

// Either way the run has about plainBodySize bytes to write: an incompressible body does not
// shrink, and a decompressed one gets its full size back.
Bytes InputFor(TDirection direction, std::size_t plainBodySize) {
    if (direction == TDirection::Compress) {
        return PlainSwf(IncompressibleBytes(plainBodySize));
    }
    return CompressedSwf(MovieLikeBytes(plainBodySize));
}

// folder is declared before input and output and so exists when their paths are built.
// compressedInput only picks the output's name and must agree with the first byte of bytes, by
// which the checks tell the direction. withSecondName has no effect without withPrevious.
TScene::TScene(const Bytes& bytes, bool compressedInput, bool withPrevious, bool withSecondName)
    : input(folder.File("movie.swf")),
      output(folder.File(compressedInput ? "movie_decomp.swf" : "movie_comp.swf")),
      inputBytes(bytes) {
    WriteBytes(input, inputBytes);
    if (withPrevious) {
        // Starts with neither 'F' nor 'C', so it can never equal an expected output.
        previousOutput =
            Bytes{'a', ' ', 'f', 'i', 'l', 'e', ' ', 't', 'h', 'e', ' ', 'u', 's', 'e', 'r', ' ', 'k', 'e', 'p', 't'};
        WriteBytes(output, *previousOutput);
        if (withSecondName) {
            secondName = folder.File("other_name.swf");
            // Both names now lead to one file: writing in place shows under both, while replacing
            // output would leave the old content here.
            std::filesystem::create_hard_link(output, secondName);
        }
    }
}

// Needs at least 8 input bytes. Byte 0 is swapped between 'C' and 'F', the other seven header
// bytes are kept, and the rest goes through zlib.
Bytes TScene::ExpectedOutput() const {
    if (inputBytes[0] == 'C') {
        // zlib itself is the oracle the core's output is held against.
        Bytes header(inputBytes.begin(), inputBytes.begin() + 8);
        header[0] = 'F';
        return Concat(header, ZlibInflate(Bytes(inputBytes.begin() + 8, inputBytes.end())));
    }
    Bytes header(inputBytes.begin(), inputBytes.begin() + 8);
    header[0] = 'C';
    return Concat(header, ZlibCompress(Bytes(inputBytes.begin() + 8, inputBytes.end())));
}

void ExpectNothingLost(const TScene& scene, bool inputStillThere, bool removalFailed) {
    std::set<std::string> expectedNames;
    if (inputStillThere) {
        expectedNames.insert("movie.swf");
        EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes) << "the input changed";
    }
    if (scene.previousOutput) {
        expectedNames.insert(std::filesystem::path(scene.output).filename().string());
        // Stops here if the file is gone, because ReadBytes would throw.
        ASSERT_TRUE(FileExists(scene.output)) << "the file that had the output's name is gone";
        EXPECT_TRUE(ReadBytes(scene.output) == *scene.previousOutput) << "the file that had the output's name changed";
    } else {
        EXPECT_FALSE(FileExists(scene.output)) << "a file appeared at the output's name";
    }
    if (!scene.secondName.empty()) {
        expectedNames.insert(std::filesystem::path(scene.secondName).filename().string());
        // A second name is made only together with a previous output, so previousOutput holds a
        // value here.
        EXPECT_TRUE(ReadBytes(scene.secondName) == *scene.previousOutput) << "the second name's content changed";
    }
    const std::set<std::string> left = TemporariesIn(scene.folder.Path());
    if (removalFailed && left.size() == 1) {
        // The one tolerated leftover joins the expected names, or the listing below would not
        // match; two or more fail even with removalFailed.
        expectedNames.insert(*left.begin());
    } else {
        EXPECT_TRUE(left.empty());
    }
    EXPECT_EQ(EntriesOf(scene.folder.Path()), expectedNames);
}

void ExpectFailureReport(const TRunOutcome& outcome, const std::string& kind, const std::string& message) {
    // A run that did not exit by itself has no exit status to compare, so the checks end here.
    ASSERT_TRUE(outcome.exited) << outcome.Describe();
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.Describe();
    EXPECT_EQ(outcome.failureKind.value_or("(no report)"), kind) << outcome.Describe();
    EXPECT_EQ(outcome.failureMessage.value_or("(no report)"), message) << outcome.Describe();
    EXPECT_TRUE(outcome.infoMessages.empty()) << outcome.Describe();
}

void ExpectConverted(const TScene& scene, const TRunOutcome& outcome, bool removalFailed) {
    ASSERT_TRUE(outcome.exited) << outcome.Describe();
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.Describe();
    EXPECT_FALSE(outcome.failureKind) << outcome.Describe();
    const swfconv::TSwfForm form = scene.inputBytes[0] == 'C' ? swfconv::sfCompressed : swfconv::sfUncompressed;
    // Comparing the whole list also fails on a second message.
    EXPECT_EQ(outcome.infoMessages, std::vector<std::string>{swfconv::SuccessMessage(form, scene.input, scene.output)});
    EXPECT_TRUE(ReadBytes(scene.input) == scene.inputBytes) << "the input changed";
    EXPECT_TRUE(ReadBytes(scene.output) == scene.ExpectedOutput()) << "the output is not the other form";
    if (!scene.secondName.empty()) {
        EXPECT_TRUE(ReadBytes(scene.secondName) == scene.ExpectedOutput()) << "the second name kept the old content";
    }
    const std::set<std::string> left = TemporariesIn(scene.folder.Path());
    if (!removalFailed || left.empty()) {
        EXPECT_TRUE(left.empty());
        return;
    }
    ASSERT_EQ(left.size(), 1u);
    const Bytes content = ReadBytes(scene.folder.Path() / *left.begin());
    // The name decides which content the leftover must have. A copy of old content in a scene
    // without a previous output fails, as there was nothing to copy.
    if (left.begin()->find(kOldContentMarker) != std::string::npos) {
        EXPECT_TRUE(scene.previousOutput && content == *scene.previousOutput) << "the copy is not the old content";
    } else {
        EXPECT_TRUE(content == scene.ExpectedOutput()) << "the temporary left is not the new content";
    }
}

}  // namespace swfconv::test
