/*
 * Tests the audio file layer: probing a file's header, reading a file whole, as a time window or
 * converted to another rate, and the buffer helpers used by rendering. Each test writes its input
 * into a TemporaryFolder, either through the framework's writers or as hand-built bytes. It then
 * checks both the returned flag and the exact message string, since those messages are what the
 * user sees. Failing calls are also checked to leave their outputs alone: AudioFileInfo keeps its
 * fields, and the buffer either keeps its size or is left with no channels, depending on the call.
 * Reads shared out over threads, and reads at another rate, are compared bit for bit with one
 * plain read or with a whole-file conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <future>
#include <limits>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "AudioTestFiles.h"
#include "BufferLimit.h"
#include "TaskThreads.h"
#include "core/audio/AudioFileProbe.h"
#include "core/audio/AudioFileReader.h"
#include "core/audio/Resampler.h"

using namespace dunmoor;
using namespace dunmoor::testing;

namespace
{
// Multiples of 1/128, so every bit depth holds them to within one step.
float testSample (int channel, int frame)
{
    // For frame 0 of channel 0 this gives (0 − 100) / 128 = −0.78125. The operand of % is never
    // negative, so values run from −100/128 to 99/128, always inside ±1.
    return (float) ((frame * 7 + channel * 13) % 200 - 100) / 128.0f;
}

// Fills every channel from testSample, so any sample read back can be checked against the formula
// without keeping the written buffer.
juce::AudioBuffer<float> makeTestSignal (int numChannels, int numFrames)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (ch, i, testSample (ch, i));

    return buffer;
}

// A sine of amplitude 0.5, computed in double and stored as float, with the same phase on every
// channel.
juce::AudioBuffer<float> makeSine (int numChannels, int numFrames, double rate, double frequency)
{
    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numFrames; ++i)
            buffer.setSample (ch, i, (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate)));

    return buffer;
}

// Builds an interleaved stereo 32-bit WAV whose first argument is 3, the tag that the float16 and
// double cases below also use, holding constant 0.25 with one sample replaced. Index badFrame * 2
// + 1 is the second channel of that frame, which the read error names as channel 2.
juce::MemoryBlock floatWavWithSample (int numFrames, int badFrame, float badValue)
{
    std::vector<float> samples ((size_t) numFrames * 2, 0.25f);
    samples[(size_t) badFrame * 2 + 1] = badValue;
    return makeWavBytes (3, 2, 48000, 32, samples.data(), samples.size() * sizeof (float));
}

// Carries only the header fields that checkReaderLimits inspects. It has no input stream, and
// readSamples always returns false, so nothing in these tests can get sample data through it.
struct FakeReader : juce::AudioFormatReader
{
    FakeReader (unsigned int channels, double rate, juce::int64 length)
        : AudioFormatReader (nullptr, "Fake")
    {
        numChannels = channels;
        sampleRate = rate;
        lengthInSamples = length;
    }

    bool readSamples (int* const*, int, int, juce::int64, int) override { return false; }
};
} // namespace

TEST (AudioFileReader, EveryFormatBitDepthAndChannelCountReadsBack)
{
    // Gives the writer to use, the file extension, and what the probe must then report as format
    // name, bit depth and float flag.
    struct Case
    {
        const char* format;
        const char* extension;
        int bits;
        bool isFloat;
        const char* name;
    };

    const Case cases[] = {
        { "wav", ".wav", 8, false, "WAV" },
        { "wav", ".wav", 16, false, "WAV" },
        { "wav", ".wav", 24, false, "WAV" },
        { "wav", ".wav", 32, true, "WAV" },
        { "aiff", ".aif", 8, false, "AIFF" },
        { "aiff", ".aiff", 16, false, "AIFF" },
        { "aiff", ".aif", 24, false, "AIFF" },
        { "flac", ".flac", 16, false, "FLAC" },
        { "flac", ".flac", 24, false, "FLAC" },
    };

    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        // Mono, stereo and six channels, each written as 1000 frames at 44.1 kHz.
        for (int channels : { 1, 2, 6 })
        {
            const auto label = juce::String (c.format) + " " + juce::String (c.bits) + " bit, " + juce::String (channels) + " ch";
            // The name depends only on channel count and extension, so it repeats across the bit
            // depths of one format.
            const auto file = temp.file ("signal" + juce::String (channels) + c.extension);
            ASSERT_TRUE (writeAudioFile (file, c.format, makeTestSignal (channels, 1000), 44100.0, c.bits)) << label;

            AudioFileInfo info;
            juce::String error;
            // The error is printed alongside, so a failed probe shows its reason.
            ASSERT_TRUE (probeAudioFile (file, info, error)) << label << ": " << error;
            EXPECT_EQ (info.formatName, c.name) << label;
            EXPECT_EQ (info.sampleRate, 44100.0) << label;
            EXPECT_EQ (info.bitsPerSample, c.bits) << label;
            EXPECT_EQ (info.isFloat, c.isFloat) << label;
            EXPECT_EQ (info.numChannels, channels) << label;
            EXPECT_EQ (info.lengthInSamples, 1000) << label;

            juce::AudioBuffer<double> buffer;
            // Reads into doubles at the file's own rate; the checks below need exactly the written
            // channel count and the 1000 frames.
            ASSERT_TRUE (readAudioFileAtOwnRate (file, buffer, error)) << label << ": " << error;
            ASSERT_EQ (buffer.getNumChannels(), channels) << label;
            ASSERT_EQ (buffer.getNumSamples(), 1000) << label;

            // Float files must match exactly. Integer files may differ by one and a half
            // quantisation steps, 1.5 / 2^(bits − 1): 0.0117 at 8 bit, 4.6e-5 at 16 and 1.8e-7 at
            // 24.
            const double tolerance = c.isFloat ? 0.0 : 1.5 / std::pow (2.0, c.bits - 1);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 1000; ++i)
                    ASSERT_NEAR (buffer.getSample (ch, i), testSample (ch, i), tolerance) << label << ", channel " << ch << ", frame " << i;
        }
    }
}

TEST (AudioFileReader, IntegerWavOf32BitsReads)
{
    TemporaryFolder temp;
    // Full-scale 32-bit integers: 2^30 / 2^31 must read as 0.5 and INT_MIN as exactly −1.0, so the
    // integers are scaled by 2^31.
    const int samples[] = { 0, 1 << 30, -(1 << 30), std::numeric_limits<int>::min() };
    const auto file = temp.file ("int32.wav");
    ASSERT_TRUE (writeBytes (file, makeWavBytes (1, 1, 48000, 32, samples, sizeof (samples))));

    AudioFileInfo info;
    juce::String error;
    ASSERT_TRUE (probeAudioFile (file, info, error)) << error;
    EXPECT_EQ (info.bitsPerSample, 32);
    EXPECT_FALSE (info.isFloat);

    juce::AudioBuffer<double> buffer;
    ASSERT_TRUE (readAudioFileAtOwnRate (file, buffer, error)) << error;
    ASSERT_EQ (buffer.getNumSamples(), 4);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0, 1e-9);
    EXPECT_NEAR (buffer.getSample (0, 1), 0.5, 1e-7);
    EXPECT_NEAR (buffer.getSample (0, 2), -0.5, 1e-7);
    EXPECT_NEAR (buffer.getSample (0, 3), -1.0, 1e-7);
}

TEST (AudioFileReader, ContentDecidesTheFormatWhateverTheExtensionsCase)
{
    TemporaryFolder temp;
    // 100 stereo frames shared by every file below; only the name and the writer vary.
    const auto signal = makeTestSignal (2, 100);

    // The framework picks readers by extension and knows neither ".wave" nor ".aifc".
    const std::pair<const char*, const char*> files[] = { { "a.wave", "wav" }, { "b.aifc", "aiff" }, { "c.WAV", "wav" }, { "d.Flac", "flac" } };

    // Each file is written by the format paired with its name, so the name's extension differs in
    // spelling or case from the usual one. Probing, the extension check and the read must all
    // still succeed.
    for (const auto& [name, format] : files)
    {
        const auto file = temp.file (name);
        ASSERT_TRUE (writeAudioFile (file, format, signal, 48000.0, 16)) << name;

        AudioFileInfo info;
        juce::String error;
        EXPECT_TRUE (probeAudioFile (file, info, error)) << name << ": " << error;
        EXPECT_TRUE (hasAudioFileExtension (file)) << name;

        juce::AudioBuffer<double> buffer;
        EXPECT_TRUE (readAudioFileAtOwnRate (file, buffer, error)) << name << ": " << error;
        EXPECT_EQ (buffer.getNumSamples(), 100) << name;
    }

    // The wildcard lists every accepted extension in lower case, including the two the framework
    // does not know.
    EXPECT_EQ (getAudioFileWildcard(), "*.wav;*.wave;*.aif;*.aiff;*.aifc;*.flac");
    EXPECT_TRUE (hasAudioFileExtension (juce::File ("/x/take.AIFF")));
    EXPECT_FALSE (hasAudioFileExtension (juce::File ("/x/take.mp3")));
    // A bare name equal to an extension, with no dot before it, is not accepted.
    EXPECT_FALSE (hasAudioFileExtension (juce::File ("/x/wav")));
}

namespace
{
    /** A WAV of a 40-byte extensible format chunk whose sub-format GUID names the format tag. */
    juce::MemoryBlock makeExtensibleWavBytes (int subFormatTag)
    {
        juce::MemoryOutputStream out;
        out.write ("RIFF", 4);
        // RIFF size: 4 bytes of "WAVE", the 8-byte fmt header and its 40 bytes, then the 8-byte
        // data header and its 4 bytes of data.
        out.writeInt (4 + 48 + 8 + 4);
        out.write ("WAVEfmt ", 8);
        out.writeInt (40);
        for (const int field : { 0xfffe, 1 })
            out.writeShort ((short) field);
        // The fields after the first two shorts are written as ints. Only subFormatTag varies
        // between callers; the rest stay fixed.
        for (const int field : { 48000, 96000, 2 | (16 << 16), 22 | (16 << 16), 4, subFormatTag, 0x00100000, (int) 0xaa000080, 0x719b3800 })
            out.writeInt (field);
        // One data chunk holding four zero bytes.
        out.write ("data", 4);
        out.writeInt (4);
        out.writeInt (0);
        return out.getMemoryBlock();
    }

    /** A 16-bit AIFF (no compression type) or AIFF-C (with one) at 48 kHz of two frames. */
    bool writeAiffBytes (const juce::File& file, int channels, const char* compression)
    {
        // The COMM chunk is built in common and the SSND chunk in sound. writeSparseChunkFile
        // wraps them in a FORM container of type AIFC or AIFF.
        juce::MemoryOutputStream common, sound;
        common.writeShortBigEndian ((short) channels);
        // Two sample frames of 16 bits each.
        common.writeIntBigEndian (2);
        common.writeShortBigEndian (16);
        const unsigned char rate[10] = { 0x40, 0x0e, 0xbb, 0x80 };
        common.write (rate, sizeof (rate));

        // Only AIFF-C carries a compression type, followed by its name, after the rate.
        if (compression != nullptr)
        {
            common.write (compression, 4);
            common.writeShort (0); // an empty name, padded
        }

        // SSND offset and block size, both zero, so the samples follow at once.
        sound.writeIntBigEndian (0);
        sound.writeIntBigEndian (0);
        // Two 16-bit frames take 4 bytes per channel. The count is capped at 64 channels, so the
        // 65535-channel file stays small; the test expects that file refused on its channel count.
        sound.writeRepeatedByte (0, 4 * (size_t) std::min (channels, 64));

        return writeSparseChunkFile (file, "FORM", compression != nullptr ? "AIFC" : "AIFF",
                                     { { "COMM", common.getMemoryBlock() }, { "SSND", sound.getMemoryBlock() } });
    }
} // namespace

TEST (AudioFileReader, UnreadableFilesAreRefusedWithTheirReason)
{
    TemporaryFolder temp;
    // The one message shared by every file whose content no reader recognises, whatever its
    // extension.
    const juce::String notAudio = "Not a readable audio file, or the format is not supported.";

    // A zero-length file must be reported as empty, not as unreadable.
    ASSERT_TRUE (temp.file ("empty.wav").create().wasOk());

    // Text saved under audio names: the extension alone must not let a file pass as audio.
    for (auto* name : { "text.wav", "text.wave", "text.aifc" })
        temp.file (name).replaceWithText ("These are not the samples you are looking for.");

    const short twelveBit[] = { 0, 16, 32, 48 };
    // Tag 1 with 12 bits per sample, a depth the reader refuses by name.
    writeBytes (temp.file ("twelve.wav"), makeWavBytes (1, 1, 48000, 12, twelveBit, sizeof (twelveBit)));

    const double doubles[] = { 0.0, 0.5, -0.5, 0.25 };
    // Tag 3 at 64 bits, which the expected message calls 64 bit float.
    writeBytes (temp.file ("double.wav"), makeWavBytes (3, 1, 48000, 64, doubles, sizeof (doubles)));

    const short floatTagged[] = { 0x4000, 0x7f00, 0x1234, 0 };
    // Tag 3 at 16 bits: a float tag on 16-bit data, refused for that pairing.
    writeBytes (temp.file ("float16.wav"), makeWavBytes (3, 1, 48000, 16, floatTagged, sizeof (floatTagged)));

    // Forms the framework's readers refuse were all "not supported", whatever they were; an
    // AIFF of 65535 channels was "4294967295 channels".
    const short adpcm[] = { 0, 16, 32, 48 };
    // One known and one unknown tag. The message gives the name when there is one and the tag in
    // hex either way.
    writeBytes (temp.file ("adpcm.wav"), makeWavBytes (0x11, 1, 48000, 4, adpcm, sizeof (adpcm)));
    writeBytes (temp.file ("tag.wav"), makeWavBytes (0x1234, 1, 48000, 16, adpcm, sizeof (adpcm)));
    // An extensible header whose sub-format is 0x55, which must be named MP3 just like a plain
    // tag.
    writeBytes (temp.file ("mp3.wav"), makeExtensibleWavBytes (0x55));
    // ima4 is a compression type with a name in the message; zz24 is one without.
    writeAiffBytes (temp.file ("ima4.aifc"), 1, "ima4");
    writeAiffBytes (temp.file ("own.aifc"), 1, "zz24");
    // No compression, but 65535 channels in the COMM chunk.
    writeAiffBytes (temp.file ("wide.aiff"), 65535, nullptr);

    // A named pipe was "empty", a link loop "does not exist".
    ASSERT_TRUE (makeNamedPipe (temp.file ("pipe.wav")));
    // A folder carrying an audio extension must be reported as a folder.
    ASSERT_TRUE (temp.file ("folder.wav").createDirectory().wasOk());
    // createSymbolicLink makes its argument a link to the file it is called on, so loop.wav
    // becomes a link to itself.
    ASSERT_TRUE (temp.file ("loop.wav").createSymbolicLink (temp.file ("loop.wav"), true));
    // dangling.wav becomes a link to gone.wav, which is never created. The expected message names
    // gone.wav's full path.
    ASSERT_TRUE (temp.file ("gone.wav").createSymbolicLink (temp.file ("dangling.wav"), true));

    // Each expected message is checked the same way against the probe and against the read.
    const std::pair<const char*, juce::String> cases[] = {
        { "missing.wav", "The file does not exist." },
        { "pipe.wav", "It is a named pipe, not a file." },
        { "folder.wav", "It is a folder, not a file." },
        { "loop.wav", "It is a link that leads round in a circle, not a file." },
        { "dangling.wav", "It is a link to " + temp.file ("gone.wav").getFullPathName() + ", which does not exist." },
        { "empty.wav", "The file is empty." },
        { "text.wav", notAudio },
        { "text.wave", notAudio },
        { "text.aifc", notAudio },
        // A 12-bit WAV used to read as garbage, reported as success.
        { "twelve.wav", "Unsupported sample format: 12 bit." },
        // A float tag on 16-bit data read its integers as floats (2.0, 1.7e38, ...), reported as success.
        { "float16.wav", "Unsupported sample format: 16 bit float." },
        { "double.wav", "Unsupported sample format: 64 bit float." },
        { "adpcm.wav", "The file's samples are stored as IMA ADPCM (WAV format 0x0011); only uncompressed PCM and floating-point WAV files are read." },
        { "tag.wav", "The file's samples are stored in a form the program does not read (WAV format 0x1234); only uncompressed PCM and floating-point WAV files are read." },
        { "mp3.wav", "The file's samples are stored as MP3 (WAV format 0x0055); only uncompressed PCM and floating-point WAV files are read." },
        { "ima4.aifc", "The file's samples are compressed as IMA ADPCM (AIFF-C type \"ima4\"); only uncompressed and 32-bit float AIFF files are read." },
        { "own.aifc", "The file's samples are compressed in a form the program does not read (AIFF-C type \"zz24\"); only uncompressed and 32-bit float AIFF files are read." },
        { "wide.aiff", "The file has 65535 channels, the limit is 64." },
    };

    for (const auto& [name, expected] : cases)
    {
        AudioFileInfo info;
        // Sentinel values: a refusal must leave info untouched and must replace the error string,
        // not add to it.
        info.formatName = "untouched";
        juce::String error = "stale";
        EXPECT_FALSE (probeAudioFile (temp.file (name), info, error)) << name;
        EXPECT_EQ (error, expected) << name;
        EXPECT_EQ (info.formatName, "untouched") << name;

        // A non-empty buffer whose size must survive the failed read.
        juce::AudioBuffer<double> buffer (1, 3);
        EXPECT_FALSE (readAudioFile (temp.file (name), 48000.0, buffer, error)) << name;
        EXPECT_EQ (error, expected) << name;
        EXPECT_EQ (buffer.getNumSamples(), 3) << name;
    }
}

// A named pipe (or a folder) put at a file's name after the probe made the reader's open wait
// for ever: the file is opened without waiting and judged on the open handle.
TEST (AudioFileReader, APipeOrFolderPutThereAfterTheProbeIsRefusedAtOnce)
{
    TemporaryFolder temp;
    ASSERT_TRUE (makeNamedPipe (temp.file ("pipe.wav")));
    ASSERT_TRUE (temp.file ("folder.wav").createDirectory().wasOk());

    for (const auto* name : { "pipe.wav", "folder.wav" })
    {
        SCOPED_TRACE (name);
        // The open runs on its own thread, so an open that blocks shows up as a timeout rather
        // than a hung test. The lambda is true when the call returned nullptr.
        auto opening = std::async (std::launch::async, [&] { return openAudioFileReader (temp.file (name)) == nullptr; });

        // A refused open returns at once; one minute only bounds how long a blocked open can stall
        // the test.
        if (opening.wait_for (std::chrono::minutes (1)) != std::future_status::ready)
        {
            // A writer lets the waiting open go on, so that the test ends.
            const auto writer = ::open (temp.file (name).getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "The open waited on what is at the name.";
            // For the pipe, the writer's open lets a reader's pending open complete, so this get()
            // returns.
            EXPECT_TRUE (opening.get());
            ::close (writer);
            // Skips the check below: a future's get() may be called only once.
            continue;
        }

        EXPECT_TRUE (opening.get());
    }
}

TEST (AudioFileReader, AHeaderThatLiesAboutTheLengthIsReportedAsTruncated)
{
    TemporaryFolder temp;

    // A 244-byte WAV whose header claims 186 minutes of 16-bit stereo at 44.1 kHz used to pass the
    // limits, make the reader allocate gigabytes and read silence past the data, reporting success.
    std::vector<short> data (100, 1000);
    // 186 min × 60 s × 44100 frames × 4 bytes (16-bit stereo) = 1968624000 bytes, or 492156000
    // frames, the count in the message. The 200 data bytes given hold 50 frames.
    const juce::int64 claimed = 186LL * 60 * 44100 * 4;
    const auto lying = temp.file ("lying.wav");
    ASSERT_TRUE (writeBytes (lying, makeWavBytes (1, 2, 44100, 16, data.data(), 200, claimed)));
    // 244 bytes: the 200 data bytes plus 44 bytes of headers, far less than the header claims.
    ASSERT_EQ (lying.getSize(), 244);

    // A file cut short by an interrupted copy: the header is honest about what should be there.
    const auto cut = temp.file ("cut.aif");
    // 1000 stereo frames at 24 bits, 6 bytes a frame.
    ASSERT_TRUE (writeAudioFile (cut, "aiff", makeTestSignal (2, 1000), 48000.0, 24));
    {
        juce::FileOutputStream out (cut);
        // Cutting 250 frames and one more byte leaves 750 frames short of a byte, so only 749 are
        // whole, as the message expects.
        ASSERT_TRUE (out.setPosition (cut.getSize() - 6 * 250 - 1) && out.truncate().wasOk());
    }

    // An AIFF cut right before its sound data chunk: the framework's reader left the data
    // position uninitialised and read from wherever that pointed.
    const auto headerOnly = temp.file ("header-only.aif");
    ASSERT_TRUE (writeAudioFile (headerOnly, "aiff", makeTestSignal (2, 1000), 48000.0, 24));
    {
        juce::FileOutputStream out (headerOnly);
        // 12 bytes of FORM header, then the 8-byte COMM header and its 18 bytes, make 38.
        ASSERT_TRUE (out.setPosition (38) && out.truncate().wasOk()); // FORM header and COMM chunk
    }

    // An AIFF whose sound data offset is negative: its header bytes were read as audio.
    const auto backwards = temp.file ("backwards.aif");
    ASSERT_TRUE (writeAudioFile (backwards, "aiff", makeTestSignal (2, 1000), 48000.0, 24));
    {
        juce::FileOutputStream out (backwards);
        // Offset 46 is those 38 bytes plus the SSND chunk's 8-byte header, which lands on the
        // offset field.
        ASSERT_TRUE (out.setPosition (46) && out.writeIntBigEndian (-16)); // the SSND offset field
    }

    const std::pair<juce::File, juce::String> cases[] = {
        { lying, "The file is truncated: its header announces 492156000 frames, but only 50 are present." },
        { cut, "The file is truncated: its header announces 1000 frames, but only 749 are present." },
        { headerOnly, "The file is truncated: its header announces 1000 frames, but only 0 are present." },
        { backwards, "The file is damaged: its sound data chunk points outside itself." },
    };

    // Probe, whole read and range read must all refuse each file with the same message.
    for (const auto& [file, expected] : cases)
    {
        AudioFileInfo info;
        juce::String error;
        EXPECT_FALSE (probeAudioFile (file, info, error));
        EXPECT_EQ (error, expected);

        juce::AudioBuffer<double> buffer;
        // A rate of 0.0 reads at the file's own rate, as the Case in the shrink test notes.
        EXPECT_FALSE (readAudioFile (file, 0.0, buffer, error));
        EXPECT_EQ (error, expected);
        // A 1 ms window must fail too, even where its frames are present (lying.wav has 50 frames,
        // cut.aif 749).
        EXPECT_FALSE (readAudioFileRange (file, 0.0, 0.0, 0.001, buffer, error));
        EXPECT_EQ (error, expected);
        // After a failed range read the buffer is left with no channels.
        EXPECT_EQ (buffer.getNumChannels(), 0);
    }
}

TEST (AudioFileReader, LimitChecksAndTheirMessages)
{
    // Channels, rate, length and expected message; an empty message means the header passes. The
    // cases set the bounds at 1 to 64 channels, 8000 to 768000 Hz and at most 240 minutes. 14400 ×
    // 48000 + 1 frames is one frame past 240 minutes, which still prints as 240.0 at one decimal.
    const std::tuple<unsigned int, double, juce::int64, juce::String> cases[] = {
        { 0, 48000.0, 10, "The file reports zero channels." },
        { 65, 48000.0, 10, "The file has 65 channels, the limit is 64." },
        { 2, 4000.0, 10, "Unsupported sample rate: 4000 Hz." },
        { 2, 1000000.0, 10, "Unsupported sample rate: 1e+06 Hz." },
        { 2, 7999.5, 10, "Unsupported sample rate: 7999.5 Hz." },
        { 2, 48000.0, -1, "The file reports a negative length." },
        { 2, 48000.0, 0, "The file contains no audio." },
        { 2, 48000.0, 14400LL * 48000 + 1, "The file is 240.0 minutes long, the limit is 240 minutes." },
        { 2, 48000.0, 15000LL * 48000, "The file is 250.0 minutes long, the limit is 240 minutes." },
        { 64, 8000.0, 14400LL * 8000, "" },
        { 1, 768000.0, 1, "" },
    };

    for (const auto& [channels, rate, length, expected] : cases)
    {
        // The fake reader carries only these three header values.
        FakeReader reader (channels, rate, length);
        juce::String error;
        // The return value must agree with whether a message is expected. A pass must leave the
        // empty error empty.
        EXPECT_EQ (checkReaderLimits (reader, error), expected.isEmpty()) << expected;
        EXPECT_EQ (error, expected);
    }
}

TEST (AudioFileReader, FilesExactlyAtTheLimitsPassAndOnePastIsRefused)
{
    TemporaryFolder temp;
    // 512 zero bytes: 4 frames of 64-channel 16-bit audio, and at least as many bytes as any
    // header below takes from it.
    const char zeros[64 * 2 * 4] = {};

    // An extensible format chunk declaring 65535 channels: the framework's reader spent seconds
    // (in a checked build) mapping them to speakers before anything refused the file.
    juce::MemoryOutputStream extensible;
    extensible.write ("RIFF", 4);
    // RIFF size: "WAVE", the fmt chunk with its 8-byte header, and an 8-byte data header with no
    // data after it.
    extensible.writeInt (4 + 48 + 8);
    extensible.write ("WAVEfmt ", 8);
    extensible.writeInt (40);
    // The second short declares 65535 channels, the count the expected message reports.
    for (const int field : { 0xfffe, 65535 })
        extensible.writeShort ((short) field);
    for (const int field : { 48000, 0, 16 << 16, 22 | (16 << 16), (int) 0x80000000, 1, 0x00100000, (int) 0xaa000080, 0x719b3800 })
        extensible.writeInt (field);
    extensible.write ("data", 4);
    extensible.writeInt (0);

    // Each header is paired with its expected probe message; an empty message means it must pass.
    const std::tuple<juce::MemoryBlock, juce::String> headers[] = {
        { makeWavBytes (1, 64, 48000, 16, zeros, 64 * 2 * 4), "" },
        { extensible.getMemoryBlock(), "The file has 65535 channels, the limit is 64." },
        { makeWavBytes (1, 65, 48000, 16, zeros, 65 * 2 * 3), "The file has 65 channels, the limit is 64." },
        // Its data cut short, too: the check of the data read a frame wider than the framework's
        // WAV reader can read at once (5760 bytes), and that read never returned.
        { makeWavBytes (1, 2000, 48000, 24, zeros, 8, 2000 * 3 * 10), "The file has 2000 channels, the limit is 64." },
        { makeWavBytes (1, 1, 8000, 16, zeros, 8), "" },
        { makeWavBytes (1, 1, 7999, 16, zeros, 8), "Unsupported sample rate: 7999 Hz." },
        { makeWavBytes (1, 1, 768000, 16, zeros, 8), "" },
        { makeWavBytes (1, 1, 768001, 16, zeros, 8), "Unsupported sample rate: 768001 Hz." },
    };

    // Numbers the files so that each header gets a file of its own.
    int index = 0;

    for (const auto& [bytes, expected] : headers)
    {
        const auto file = temp.file ("limit" + juce::String (index++) + ".wav");
        ASSERT_TRUE (writeBytes (file, bytes));
        AudioFileInfo info;
        juce::String error;
        // The probe's own message is printed too, so an unexpected refusal shows its reason.
        EXPECT_EQ (probeAudioFile (file, info, error), expected.isEmpty()) << expected << error;
        EXPECT_EQ (error, expected);
    }

    // Length: exactly 240 minutes at 8 kHz, then one frame more (sparse files, nothing is read).
    const auto atLimit = temp.file ("240min.wav");
    const auto pastLimit = temp.file ("240min+1.wav");
    // 14400 s at 8000 Hz, 115200000 frames, is exactly 240 minutes.
    ASSERT_TRUE (writeLongWav (atLimit, 8000, 14400LL * 8000));
    ASSERT_TRUE (writeLongWav (pastLimit, 8000, 14400LL * 8000 + 1));

    AudioFileInfo info;
    juce::String error;
    EXPECT_TRUE (probeAudioFile (atLimit, info, error)) << error;
    EXPECT_EQ (info.lengthInSamples, 14400LL * 8000);
    // 115200000 / 8000 = 14400 s, which is 4 h 0 min 0 s.
    EXPECT_EQ (info.describeLength(), "4:00:00.000");
    EXPECT_FALSE (probeAudioFile (pastLimit, info, error));
    EXPECT_EQ (error, "The file is 240.0 minutes long, the limit is 240 minutes.");

    // Size: exactly 8 GiB passes, one byte more does not.
    const auto small = makeWavBytes (1, 1, 48000, 16, zeros, 8);
    const auto eightGiB = temp.file ("8GiB.wav");
    const auto overEightGiB = temp.file ("8GiB+1.wav");
    // Both files use the same small WAV; only the size requested of writeSparseFile differs, by
    // one byte.
    ASSERT_TRUE (writeSparseFile (eightGiB, small, maxAudioFileBytes));
    ASSERT_TRUE (writeSparseFile (overEightGiB, small, maxAudioFileBytes + 1));
    EXPECT_TRUE (probeAudioFile (eightGiB, info, error)) << error;
    EXPECT_FALSE (probeAudioFile (overEightGiB, info, error));
    EXPECT_EQ (error, "The file is larger than the 8 GB limit.");
}

TEST (AudioFileReader, FrameCapIsCheckedBeforeAndAfterResamplingBeforeAnythingIsRead)
{
    TemporaryFolder temp;
    const auto file = temp.file ("thousand.wav");
    // 1000 mono frames at 48 kHz.
    ASSERT_TRUE (writeAudioFile (file, "wav", makeTestSignal (1, 1000), 48000.0, 16));

    juce::AudioBuffer<double> buffer (1, 7);
    juce::String error;
    // The last argument is the frame cap. 1000 frames fail against 999 and pass against 1000, so
    // the cap is inclusive.
    EXPECT_FALSE (readAudioFile (file, 0.0, buffer, error, 999));
    EXPECT_EQ (error, "The file is too long to render (1000 frames).");
    EXPECT_TRUE (readAudioFile (file, 0.0, buffer, error, 1000)) << error;

    buffer.setSize (1, 7);
    // At 96 kHz the 1000 frames become 2000. A cap of 1999 is refused and the buffer keeps its 7
    // samples; a cap of 2000 passes.
    EXPECT_FALSE (readAudioFile (file, 96000.0, buffer, error, 1999));
    EXPECT_EQ (error, "The file is too long once converted to the project sample rate.");
    EXPECT_EQ (buffer.getNumSamples(), 7);
    EXPECT_TRUE (readAudioFile (file, 96000.0, buffer, error, 2000)) << error;
    EXPECT_EQ (buffer.getNumSamples(), 2000);

    // 240 minutes at 44.1 kHz converted to 192 kHz is 2.76 billion frames: the cap used to be
    // checked only after converting, too late, and the frame count overflowed an int. The file is
    // sparse; a refusal before reading is the only way this test finishes quickly.
    const auto longFile = temp.file ("long.wav");
    // 14400 s at 44.1 kHz is 635040000 frames. At 192 kHz that becomes 14400 × 192000 =
    // 2764800000, above the int maximum of 2147483647.
    ASSERT_TRUE (writeLongWav (longFile, 44100, 14400LL * 44100));

    // First with maxReadFrames, which the allocation message below shows as 1000000000, then with
    // 4 billion, which the converted count is under. The read must be refused either way, with the
    // same message.
    for (juce::int64 cap : { maxReadFrames, (juce::int64) 4000000000LL })
    {
        EXPECT_FALSE (readAudioFile (longFile, 192000.0, buffer, error, cap));
        EXPECT_EQ (error, "The file is too long once converted to the project sample rate.");
    }
}

TEST (AudioFileReader, NonFiniteSamplesInAFloatFileAreRefused)
{
    TemporaryFolder temp;

    // One +Inf sample used to make the render's gain 0 and write a silent cue reported as completed.
    const std::tuple<const char*, float> cases[] = {
        { "inf.wav", std::numeric_limits<float>::infinity() },
        { "minus-inf.wav", -std::numeric_limits<float>::infinity() },
        { "nan.wav", std::numeric_limits<float>::quiet_NaN() },
    };

    for (const auto& [name, value] : cases)
    {
        const auto file = temp.file (name);
        // 40000 stereo frames with the bad value at frame 33000 of the second channel.
        ASSERT_TRUE (writeBytes (file, floatWavWithSample (40000, 33000, value)));
        const auto expected = "The file \"" + juce::String (name) + "\" contains samples that are not finite numbers"
                                                                    " (NaN or infinity), the first at frame 33000 of channel 2.";

        juce::AudioBuffer<double> buffer;
        juce::String error;
        EXPECT_FALSE (readAudioFile (file, 0.0, buffer, error)) << name;
        EXPECT_EQ (error, expected);
        // Read at 44.1 kHz, the message still names frame 33000 of the file.
        EXPECT_FALSE (readAudioFile (file, 44100.0, buffer, error)) << name;
        EXPECT_EQ (error, expected);
        // Starting at 0.5 s and lasting 0.5 s covers frames 24000 to 48000 at 48 kHz. That
        // includes 33000, since the file ends at 40000.
        EXPECT_FALSE (readAudioFileRange (file, 0.0, 0.5, 0.5, buffer, error)) << name;
        EXPECT_EQ (error, expected);
        EXPECT_EQ (buffer.getNumChannels(), 0);

        // A window that leaves the bad sample out is fine.
        EXPECT_TRUE (readAudioFileRange (file, 0.0, 0.0, 0.5, buffer, error)) << error;
    }
}

TEST (AudioFileReader, RangeReads)
{
    TemporaryFolder temp;
    const auto file = temp.file ("range.wav");
    // One second of stereo, 48000 frames, written with 32 bits (float, as the first test shows).
    ASSERT_TRUE (writeAudioFile (file, "wav", makeTestSignal (2, 48000), 48000.0, 32));

    juce::AudioBuffer<double> whole, part;
    juce::String error;
    ASSERT_TRUE (readAudioFileAtOwnRate (file, whole, error)) << error;

    struct Case
    {
        double start, duration;
        int firstFrame, frames;
    };

    // Start and duration in seconds, then the first file frame expected and the frame count: 0.25
    // s × 48000 = 12000 and 0.5 s × 48000 = 24000.
    const Case cases[] = {
        { 0.25, 0.5, 12000, 24000 },
        { -3.0, 0.1, 0, 4800 },       // a negative start counts as 0
        { 0.75, 0.0, 36000, 12000 },  // no duration: to the end
        { 0.75, 10.0, 36000, 12000 }, // cut at the end
    };

    for (const auto& c : cases)
    {
        // The part buffer is reused across cases; each read must give it the case's own length.
        ASSERT_TRUE (readAudioFileRange (file, 0.0, c.start, c.duration, part, error)) << error;
        ASSERT_EQ (part.getNumChannels(), 2);
        ASSERT_EQ (part.getNumSamples(), c.frames) << c.start;

        // Every 97th frame is compared against the same frame of the whole-file read, with exact
        // equality.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.frames; i += 97)
                ASSERT_EQ (part.getSample (ch, i), whole.getSample (ch, c.firstFrame + i)) << c.start << " " << i;
    }

    part.setSize (1, 5);
    // A start of 1.0 s is frame 48000, the first past the last frame. It is refused, as is a start
    // of 20 s, and the buffer keeps its 5 samples.
    EXPECT_FALSE (readAudioFileRange (file, 0.0, 1.0, 0.0, part, error));
    EXPECT_EQ (error, "The requested range starts past the end of the file.");
    EXPECT_FALSE (readAudioFileRange (file, 0.0, 20.0, 1.0, part, error));
    EXPECT_EQ (error, "The requested range starts past the end of the file.");
    EXPECT_EQ (part.getNumSamples(), 5);

    // At another rate: 24000 frames of 48 kHz become 22050 at 44.1 kHz.
    ASSERT_TRUE (readAudioFileRange (file, 44100.0, 0.25, 0.5, part, error)) << error;
    // 24000 × 44100 / 48000 = 22050.
    EXPECT_EQ (part.getNumSamples(), 22050);
}

TEST (AudioFileReader, ReadsAtAnotherRate)
{
    TemporaryFolder temp;
    const auto file = temp.file ("96k.wav");
    // 9601 frames of a 1 kHz sine at 96 kHz, written at 24 bits.
    ASSERT_TRUE (writeAudioFile (file, "wav", makeSine (2, 9601, 96000.0, 1000.0), 96000.0, 24));

    juce::AudioBuffer<double> own, half, nearly;
    juce::String error;
    ASSERT_TRUE (readAudioFileAtOwnRate (file, own, error)) << error;
    // Halving 9601 frames gives 4800.5; the expected 4801 keeps the partial last frame.
    ASSERT_TRUE (readAudioFile (file, 48000.0, half, error)) << error;
    EXPECT_EQ (half.getNumSamples(), 4801); // half, rounded up
    EXPECT_EQ (half.getNumChannels(), 2);

    // Output sample k lies on input sample 2k; inside the signal a 1 kHz sine passes unchanged.
    for (int k = 100; k < 4700; k += 37)
        ASSERT_NEAR (half.getSample (1, k), own.getSample (1, 2 * k), 1e-5) << k;

    // 0.4 Hz off is no reason to resample.
    ASSERT_TRUE (readAudioFile (file, 96000.4, nearly, error)) << error;
    // The nearly equal rate must give the very same frames, compared exactly below.
    ASSERT_EQ (nearly.getNumSamples(), own.getNumSamples());

    for (int i = 0; i < own.getNumSamples(); ++i)
        ASSERT_EQ (nearly.getSample (0, i), own.getSample (0, i));
}

// A converted read goes through the file a few seconds at a time, its steps possibly shared out
// over threads: whatever the format, direction or sharing, every sample must be what converting
// the whole file at once gives.
TEST (AudioFileReader, ConvertedReadsEqualAWholeFileConversion)
{
    // The writer, the extension and the file's rate. The 96 kHz AIFF is converted down to 48 kHz;
    // the 44.1 kHz files are converted up.
    struct Case
    {
        const char* format;
        const char* extension;
        double fileRate;
    };

    const Case cases[] = { { "wav", ".wav", 44100.0 }, { "flac", ".flac", 44100.0 }, { "aiff", ".aif", 96000.0 } };

    const auto threads = tasksOnThreadsOfTheirOwn();

    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.format) + " at " + juce::String (c.fileRate);
        const auto file = temp.file (juce::String ("converted") + c.extension);
        // 13.7 s of audio: 604170 frames at 44.1 kHz, or 1315200 at 96 kHz.
        const int frames = (int) (c.fileRate * 13.7);   // several steps of the conversion
        ASSERT_TRUE (writeAudioFile (file, c.format, makeSine (2, frames, c.fileRate, 3001.0), c.fileRate, 24)) << label;

        juce::AudioBuffer<double> own, expected;
        juce::String error;
        ASSERT_TRUE (readAudioFileAtOwnRate (file, own, error)) << label << ": " << error;
        // The reference: the whole file read at its own rate, then converted in one call by
        // resampleBuffer.
        ASSERT_TRUE (resampleBuffer (own, c.fileRate, 48000.0, expected, error)) << label << ": " << error;

        for (const bool shared : { false, true })
        {
            // Starts from a stale 2 × 100 buffer, which the read must resize.
            juce::AudioBuffer<double> converted (2, 100);
            // A default ParallelTasks when not shared, the threads when shared; both must give the
            // reference.
            ASSERT_TRUE (readAudioFileInto (file, 48000.0, converted, error, maxReadFrames, {}, shared ? threads : ParallelTasks()))
                << label << ": " << error;
            ASSERT_EQ (converted.getNumSamples(), expected.getNumSamples()) << label;

            // memcmp requires bit-identical doubles, not merely close ones.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (converted.getReadPointer (ch), expected.getReadPointer (ch), sizeof (double) * (size_t) expected.getNumSamples()), 0)
                    << label << (shared ? ", shared out" : "") << ", channel " << ch;
        }
    }
}

// A long read shared out goes through the file in pieces side by side: the samples must be those
// of one read, and a damaged file must fail with the message one read gives (the earliest fault).
TEST (AudioFileReader, ReadsSharedOutInPiecesEqualOneRead)
{
    const auto threads = tasksOnThreadsOfTheirOwn();

    // 2200000 frames at 48 kHz, about 45.8 s.
    constexpr int frames = 2200000;   // four pieces
    TemporaryFolder temp;

    for (const char* format : { "wav", "aiff", "flac" })
    {
        const auto file = temp.file (juce::String ("long.") + format);
        ASSERT_TRUE (writeAudioFile (file, format, makeTestSignal (2, frames), 48000.0, 24)) << format;

        juce::AudioBuffer<double> alone, shared;
        juce::String error;
        ASSERT_TRUE (readAudioFileInto (file, 0.0, alone, error)) << format << ": " << error;
        // The same read with threads as the last argument, so the file is read in pieces side by
        // side.
        ASSERT_TRUE (readAudioFileInto (file, 0.0, shared, error, maxReadFrames, {}, threads)) << format << ": " << error;
        ASSERT_EQ (shared.getNumSamples(), frames) << format;

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (shared.getReadPointer (ch), alone.getReadPointer (ch), sizeof (double) * (size_t) frames), 0) << format;
    }

    // Damage in two places: the pieces reading past the first must not speak before it.
    {
        const auto file = temp.file ("damaged.flac");
        ASSERT_TRUE (writeAudioFile (file, "flac", makeTestSignal (2, frames), 48000.0, 24));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));

        // Inverts 64 bytes at 40% and at 90% of the FLAC file, two faults at different points in
        // the file.
        for (auto at : { bytes.getSize() * 4 / 10, bytes.getSize() * 9 / 10 })
            for (size_t i = 0; i < 64; ++i)
                bytes[at + i] = (char) ~bytes[at + i];

        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::AudioBuffer<double> buffer;
        juce::String aloneError, sharedError;
        EXPECT_FALSE (readAudioFileInto (file, 0.0, buffer, aloneError));
        EXPECT_FALSE (readAudioFileInto (file, 0.0, buffer, sharedError, maxReadFrames, {}, threads));
        EXPECT_TRUE (aloneError.isNotEmpty());
        // Both reads fail, and the shared read must give exactly the plain read's message.
        EXPECT_EQ (sharedError, aloneError);
    }

    // A float file whose first bad sample lies in a later piece, a second one later still.
    {
        std::vector<float> samples ((size_t) frames * 2, 0.25f);
        // Frame 700001 of the first channel (even index) becomes NaN, and frame 1700000 of the
        // second channel becomes infinite.
        samples[(size_t) 700001 * 2] = std::numeric_limits<float>::quiet_NaN();
        samples[(size_t) 1700000 * 2 + 1] = std::numeric_limits<float>::infinity();
        const auto file = temp.file ("nan.wav");
        const auto bytes = makeWavBytes (3, 2, 48000, 32, samples.data(), samples.size() * sizeof (float));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::AudioBuffer<double> buffer;
        juce::String aloneError, sharedError;
        EXPECT_FALSE (readAudioFileInto (file, 0.0, buffer, aloneError));
        EXPECT_FALSE (readAudioFileInto (file, 0.0, buffer, sharedError, maxReadFrames, {}, threads));
        // The plain read names the first bad frame; the shared read must name the same one.
        EXPECT_TRUE (aloneError.contains ("700001")) << aloneError;
        EXPECT_EQ (sharedError, aloneError);
    }
}

TEST (AudioFileReader, ReadsRunAtOnceFromSeveralThreads)
{
    TemporaryFolder temp;
    const auto file = temp.file ("shared.flac");
    // 30000 frames at 44.1 kHz, read at 48 kHz by eight threads at once.
    ASSERT_TRUE (writeAudioFile (file, "flac", makeSine (2, 30000, 44100.0, 440.0), 44100.0, 24));

    juce::AudioBuffer<double> expected;
    juce::String error;
    ASSERT_TRUE (readAudioFile (file, 48000.0, expected, error)) << error;

    // One slot per thread, set to −1. A thread whose read fails or has the wrong length leaves its
    // slot at −1, so the check below fails for it.
    std::vector<int> mismatches (8, -1);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < mismatches.size(); ++t)
    {
        // Each thread writes only its own slot t. The joins below complete before the slots are
        // checked.
        threads.emplace_back ([&, t]
                              {
            juce::AudioBuffer<double> buffer;
            juce::String threadError;

            if (! readAudioFile (file, 48000.0, buffer, threadError) || buffer.getNumSamples() != expected.getNumSamples())
                return;

            int count = 0;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    count += buffer.getSample (ch, i) != expected.getSample (ch, i) ? 1 : 0;

            mismatches[t] = count; });
    }

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ (mismatches[t], 0) << "thread " << t;
}

TEST (AudioFileReader, DescribeLength)
{
    // Rate, length and expected text. 12 frames at 48 kHz are 0.25 ms and print as 0.000, while 48
    // frames are exactly 1 ms. A rate of zero gives 0:00.000. 3723004 frames at 1 kHz are 3723.004
    // s, printed as 1:02:03.004 with an hours field that the 65-second case lacks.
    const std::tuple<double, juce::int64, juce::String> cases[] = {
        { 0.0, 48000, "0:00.000" },
        { 48000.0, 0, "0:00.000" },
        { 48000.0, 12, "0:00.000" },
        { 48000.0, 48, "0:00.001" },
        { 1000.0, 65250, "1:05.250" },
        { 1000.0, 3723004, "1:02:03.004" },
        { 1000.0, 36000000, "10:00:00.000" },
    };

    for (const auto& [rate, length, expected] : cases)
    {
        AudioFileInfo info;
        info.sampleRate = rate;
        info.lengthInSamples = length;
        EXPECT_EQ (info.describeLength(), expected);
    }

    // Aggregate initialisation in field order: format name, rate, bit depth, float flag, six
    // channels and length.
    AudioFileInfo info { "WAV", 44100.0, 24, false, 6, 100 };
    EXPECT_EQ (info.describeChannels(), "5.1");
    EXPECT_EQ (info.describeBitDepth(), "24 bit");
    EXPECT_EQ (info.describeSampleRate(), "44.1 kHz");
}

TEST (AudioFileReader, RenderBufferAllocation)
{
    // Channels, frames and the message. Together they bound the channel count to 1 to 64 and the
    // frames to at most 1000000000.
    const std::tuple<int, juce::int64, juce::String> refused[] = {
        { 0, 10, "Unsupported channel count: 0." },
        { 65, 10, "Unsupported channel count: 65." },
        { 2, -1, "Negative render length." },
        { 2, 1000000001, "The render is too long: 1000000001 frames." },
    };

    for (const auto& [channels, frames, expected] : refused)
    {
        // A refused allocation leaves this 3-sample buffer as it was.
        juce::AudioBuffer<double> buffer (1, 3);
        juce::String error;
        EXPECT_FALSE (allocateRenderBuffer (buffer, channels, frames, error));
        EXPECT_EQ (error, expected);
        EXPECT_EQ (buffer.getNumSamples(), 3);
    }

    juce::AudioBuffer<double> buffer (3, 100);
    buffer.clear();
    // One stray non-zero sample: reusing the buffer at the same size must still clear it.
    buffer.setSample (2, 50, 7.0);
    juce::String error;
    ASSERT_TRUE (allocateRenderBuffer (buffer, 3, 100, error)) << error;

    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (buffer.getReadPointer (ch)[i], 0.0);

    // Growing to 200 frames must zero every sample, old and new.
    ASSERT_TRUE (allocateRenderBuffer (buffer, 3, 200, error)) << error;

    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (buffer.getReadPointer (ch)[i], 0.0);

    // Zero frames are allowed and still set the channel count.
    ASSERT_TRUE (allocateRenderBuffer (buffer, 2, 0, error)) << error;
    EXPECT_EQ (buffer.getNumChannels(), 2);
    EXPECT_EQ (buffer.getNumSamples(), 0);
}

TEST (AudioFileReader, AllocationFailureIsAMessage)
{
    // The allocator's refusal must come back as a message, not as an exception escaping to the
    // caller, and leave the buffer as it was.
    const ScopedRenderBufferLimit limit (1 << 30);
    juce::AudioBuffer<double> buffer (1, 3);
    juce::String error;

    // 64 channels × 1000000000 frames × 8 bytes is 512 GB, far over the 1 << 30 given to
    // ScopedRenderBufferLimit. The call must return false with this message.
    EXPECT_FALSE (allocateRenderBuffer (buffer, 64, maxReadFrames, error));
    EXPECT_EQ (error, "Not enough memory for a render buffer of 1000000000 frames and 64 channels.");
    EXPECT_EQ (buffer.getNumSamples(), 3);
}

TEST (AudioFileReader, AddingAndScalingBuffers)
{
    // mono has 4 samples and stereo only 3; the checks cover the destination's 3 frames.
    juce::AudioBuffer<double> mono (1, 4), stereo (2, 3);

    for (int i = 0; i < 4; ++i)
        mono.setSample (0, i, i + 1.0);

    stereo.clear();
    // With gain 2 the mono source lands on both stereo channels as 2, 4, 6.
    addBufferWithGain (stereo, mono, 2.0);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (stereo.getSample (ch, i), 2.0 * (i + 1)) << "mono lands on both channels";

    juce::AudioBuffer<double> monoBus (1, 3);
    monoBus.clear();
    stereo.setSample (1, 0, 100.0);
    // Into mono, only the left channel of the stereo source is added, so the 100.0 on the right is
    // left out: 0 + 2 = 2.
    addBufferTo (monoBus, stereo);
    EXPECT_EQ (monoBus.getSample (0, 0), 2.0) << "only the left channel of a stereo source";

    // A gain of zero leaves the destination as it was.
    addBufferWithGain (monoBus, stereo, 0.0);
    EXPECT_EQ (monoBus.getSample (0, 0), 2.0);

    juce::AudioBuffer<double> wide (3, 2);
    wide.clear();
    // Into three channels, the two stereo channels are added one to one.
    addBufferTo (wide, stereo);
    EXPECT_EQ (wide.getSample (2, 0), 0.0) << "a channel the source lacks gets nothing";
    EXPECT_EQ (wide.getSample (1, 0), 100.0);

    juce::AudioBuffer<double> cleared (1, 3);
    cleared.clear();
    // Adding a silent buffer leaves 4.0 at frame 1, the value stereo's left channel gave it.
    addBufferTo (monoBus, cleared);
    EXPECT_EQ (monoBus.getSample (0, 1), 4.0);

    monoBus.setSample (0, 2, std::numeric_limits<double>::quiet_NaN());
    // Scaling by 1.0 leaves the NaN in place; scaling by −0.5 turns 4.0 into −2.0.
    scaleBuffer (monoBus, 1.0);
    EXPECT_TRUE (std::isnan (monoBus.getSample (0, 2)));
    scaleBuffer (monoBus, -0.5);
    EXPECT_EQ (monoBus.getSample (0, 1), -2.0);
}

// Files several times the read-ahead, so that reads run across its refills: every sample must
// come back in place, whole and in a window, and a read into memory of an earlier read (stale
// samples, or another channel count) gives exactly what a fresh read gives.
TEST (AudioFileReader, FilesLongerThanTheReadAheadReadBackExactlyAlsoIntoReusedMemory)
{
    struct Case
    {
        const char* format;
        const char* extension;
        int channels;
    };

    // Three stereo formats and one mono WAV.
    const Case cases[] = { { "wav", ".wav", 2 }, { "aiff", ".aif", 2 }, { "flac", ".flac", 2 }, { "wav", ".wav", 1 } };
    // 24-bit stereo takes 6 bytes a frame, so sampleReadAheadBytes / 6 frames fill one read-ahead;
    // this is three of them plus 1234 frames.
    constexpr int frames = 3 * sampleReadAheadBytes / 6 + 1234;   // over three read-aheads of 24-bit stereo
    TemporaryFolder temp;

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.format) + ", " + juce::String (c.channels) + " ch";
        const auto file = temp.file ("long" + juce::String (c.channels) + c.extension);
        ASSERT_TRUE (writeAudioFile (file, c.format, makeTestSignal (c.channels, frames), 48000.0, 24)) << label;

        juce::AudioBuffer<double> fresh;
        juce::String error;
        ASSERT_TRUE (readAudioFileAtOwnRate (file, fresh, error)) << label << ": " << error;
        ASSERT_EQ (fresh.getNumSamples(), frames) << label;

        // Each sample must be within 1.5 steps of 24-bit quantisation of the formula.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < frames; ++i)
                ASSERT_NEAR (fresh.getSample (ch, i), testSample (ch, i), 1.5 / (1 << 23)) << label << ", channel " << ch << ", frame " << i;

        // A window that starts beyond the first read-ahead.
        juce::AudioBuffer<double> window;
        // For 24-bit stereo, sampleReadAheadBytes / 4 frames are one and a half read-aheads; 17
        // frames are added to that.
        const int start = sampleReadAheadBytes / 4 + 17;
        ASSERT_TRUE (readAudioFileRange (file, 0.0, start / 48000.0, 5000 / 48000.0, window, error)) << label << ": " << error;
        // 5000 / 48000 s may come to 4999 frames, so at least 4999 are required.
        ASSERT_GE (window.getNumSamples(), 4999) << label;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < window.getNumSamples(); ++i)
                ASSERT_EQ (window.getSample (ch, i), fresh.getSample (ch, start + i)) << label << ", window frame " << i;

        // Stale buffers with the file's own channel count and with 3 channels, each 100 frames
        // longer than the file and filled with 0.75.
        for (int staleChannels : { c.channels, 3 })
        {
            juce::AudioBuffer<double> reused (staleChannels, frames + 100);

            for (int ch = 0; ch < staleChannels; ++ch)
                juce::FloatVectorOperations::fill (reused.getWritePointer (ch), 0.75, reused.getNumSamples());

            ASSERT_TRUE (readAudioFileInto (file, 0.0, reused, error)) << label << ": " << error;
            // The read sets channels and length to the file's, leaving no extra channel and none
            // of the 100 extra frames.
            ASSERT_EQ (reused.getNumChannels(), c.channels) << label;
            ASSERT_EQ (reused.getNumSamples(), frames) << label;

            for (int ch = 0; ch < c.channels; ++ch)
                ASSERT_EQ (std::memcmp (reused.getReadPointer (ch), fresh.getReadPointer (ch), sizeof (double) * (size_t) frames), 0)
                    << label << ", reused memory of " << staleChannels << " channels, channel " << ch;
        }
    }
}

// A track that a sync client or a DAW cut short while the render read it came back as good
// audio with silence where its end had been; a stems-only delivery said "ok" with a silent stem.
TEST (AudioFileReader, AFileThatShrinksWhileItIsReadFailsNamingBothCounts)
{
    TemporaryFolder temp;
    // 960000 frames, 20 s at 48 kHz.
    const int frames = 48000 * 20;     // far more than one read-ahead
    juce::AudioBuffer<float> tone (2, frames);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            tone.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i));

    struct Case
    {
        const char* format;
        double targetRate;      // 0: at the file's own rate
    };

    for (const auto& c : { Case { "wav", 0.0 }, Case { "aiff", 0.0 }, Case { "wav", 44100.0 } })
    {
        SCOPED_TRACE (juce::String (c.format) + " at " + juce::String (c.targetRate));
        const auto file = temp.file (juce::String ("Brass.") + c.format);
        // Written at 16 bits, 4 bytes a stereo frame.
        ASSERT_TRUE (writeAudioFile (file, c.format, tone, 48000.0, 16));

        // Cut to four tenths as the read starts: after the checks of the open, before the samples.
        const auto cutTo = file.getSize() * 4 / 10;
        bool cut = false;
        // Passed as the cancel check. On its first call that succeeds it truncates the file to 40%
        // of its size. It always returns false, so the read is never cancelled, only starved of
        // data.
        const CancelCheck cutWhileReading = [&]
        {
            if (! cut)
                cut = ::truncate (file.getFullPathName().toRawUTF8(), (off_t) cutTo) == 0;

            return false;
        };

        juce::AudioBuffer<double> buffer;
        juce::String error;
        EXPECT_FALSE (readAudioFile (file, c.targetRate, buffer, error, maxReadFrames, cutWhileReading));
        // The check must have run and truncated the file, or the failure below would prove
        // nothing.
        ASSERT_TRUE (cut);
        // The message names the file, then both frame counts after the colon.
        EXPECT_TRUE (error.startsWith ("The file \"" + file.getFileName() + "\" became shorter while it was read: ")) << error;
        EXPECT_TRUE (error.contains (" frames were there of the ")) << error;
        // After the failure the buffer holds no channels, so no partial audio is handed on.
        EXPECT_EQ (buffer.getNumChannels(), 0);
    }
}
