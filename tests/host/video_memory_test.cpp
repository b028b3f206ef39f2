/*
 * Checks a text screen held in memory as segments of bytes, where even offsets hold characters and
 * odd offsets their attributes. Each test builds its own VideoMemory, changes it through Poke,
 * Fill, Move or Write, then reads it back by cell or by byte. Between them they fix what happens
 * at the segment's end, in an unknown segment and to the generation number.
 */
#include "host/video_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint16_t kColour = VideoMemory::kColourSegment;

// Reads through Peek, so an expected string alternates character and attribute, starting with an
// attribute when `from` is odd.
std::string Bytes(const VideoMemory& video, uint16_t segment, int from, int count) {
  std::string text;
  for (int i = 0; i < count; ++i)
    text += static_cast<char>(video.Peek(segment, static_cast<uint16_t>(from + i)));
  return text;
}

TEST(VideoMemoryTest, StartsBlankLightGreyAndKeepsSegmentsApart) {
  VideoMemory video;
  EXPECT_EQ(video.CharAt(24, 79), ' ');
  EXPECT_EQ(video.AttrAt(24, 79), 0x07);
  video.Poke(kColour, 0, 'c');
  video.Poke(VideoMemory::kMonoSegment, 0, 'm');
  EXPECT_EQ(video.CharAt(0, 0), 'c');
  EXPECT_EQ(video.CharAt(0, 0, VideoMemory::kMonoSegment), 'm');
  EXPECT_EQ(video.Peek(kColour, VideoMemory::kSegmentBytes), 0xFF);  // beyond the segment
  EXPECT_EQ(video.Peek(0xA000, 0), 0xFF);                            // no memory there
  video.Poke(kColour, VideoMemory::kSegmentBytes, 'x');              // ignored, no crash
}

TEST(VideoMemoryTest, MoveHandlesOverlapInBothDirections) {
  VideoMemory video;
  for (int i = 0; i < 8; ++i) video.Poke(kColour, static_cast<uint16_t>(i), static_cast<uint8_t>('a' + i));
  // Destination comes before source. A plain ascending copy would reread the bytes it had just
  // written and give "abababab".
  video.Move(kColour, 2, 0, 6);
  EXPECT_EQ(Bytes(video, kColour, 0, 8), "ababcdef");
  video.Move(kColour, 0, 2, 6);
  EXPECT_EQ(Bytes(video, kColour, 0, 8), "abcdefef");
}

TEST(VideoMemoryTest, BlockOperationsStopAtTheSegmentEnd) {
  VideoMemory video;
  const int end = VideoMemory::kSegmentBytes;
  // Fill counts cells, not bytes: ten cells are asked for, but the four bytes left hold only two.
  video.Fill(kColour, static_cast<uint16_t>(end - 4), 10, 'z', 0x1F);
  EXPECT_EQ(Bytes(video, kColour, end - 6, 6), " \x07z\x1Fz\x1F");
  video.Move(kColour, static_cast<uint16_t>(end - 2), 0, 100);
  EXPECT_EQ(Bytes(video, kColour, end - 2, 2), " \x07");
  video.Fill(0xA000, 0, 5, 'q', 0);  // unknown segment: nothing
  video.Fill(kColour, 0, -3, 'q', 0);
  EXPECT_EQ(video.CharAt(0, 0), ' ');
}

TEST(VideoMemoryTest, EveryChangeMovesTheGeneration) {
  VideoMemory video;
  unsigned before = video.Generation();
  video.Fill(kColour, 0, 80, '-', 0x07);
  unsigned after_fill = video.Generation();
  EXPECT_NE(after_fill, before);
  // The 80 cells just filled take 160 bytes, so this copies row 0 onto row 1.
  video.Move(kColour, 160, 0, 160);
  EXPECT_NE(video.Generation(), after_fill);
  unsigned now = video.Generation();
  video.Fill(0xA000, 0, 80, '-', 0x07);  // nothing changed, nothing to redraw
  EXPECT_EQ(video.Generation(), now);
  // Moving the cursor counts as a change though no cell differs.
  video.SetCursor(3, 4);
  EXPECT_NE(video.Generation(), now);
  EXPECT_EQ(video.CursorRow(), 3);
  EXPECT_EQ(video.CursorColumn(), 4);
}

TEST(VideoMemoryTest, BlockReadsAndWritesGoByteByByteAsPeekAndPoke) {
  VideoMemory video;
  const int end = VideoMemory::kSegmentBytes;
  // A fill that ends inside a cell writes its character only.
  video.Fill(kColour, 10, 2, 'f', 0x1E);
  video.Fill(kColour, static_cast<uint16_t>(end - 1), 1, 'g', 0x2F);
  // The literal is split because a hex escape takes in every hex digit after it, and 'f' is one.
  EXPECT_EQ(Bytes(video, kColour, 9, 6),
            "\x07"
            "f\x1E"
            "f\x1E"
            " ");
  EXPECT_EQ(video.Peek(kColour, static_cast<uint16_t>(end - 1)), 'g');

  const std::string in = "abcdef";
  video.Write(kColour, static_cast<uint16_t>(end - 3), 6, reinterpret_cast<const uint8_t*>(in.data()));
  EXPECT_EQ(Bytes(video, kColour, end - 3, 3), "abc");  // the rest lies past the segment
  EXPECT_EQ(Bytes(video, kColour, 0, 2), " \x07");
  // The offset wraps at 64 KB, as a Poke's does: the last bytes land at the segment's start.
  video.Write(kColour, 0xFFFE, 4, reinterpret_cast<const uint8_t*>(in.data()));
  // 'a' and 'b' fall at 0xFFFE and 0xFFFF, past the segment, and are dropped; 'c' and 'd' wrap to
  // offsets 0 and 1.
  EXPECT_EQ(Bytes(video, kColour, 0, 3), "cd ");
  const unsigned now = video.Generation();
  video.Write(0xA000, 0, 6, reinterpret_cast<const uint8_t*>(in.data()));  // no memory there
  EXPECT_EQ(video.Generation(), now);

  uint8_t out[6] = {};
  video.Read(kColour, static_cast<uint16_t>(end - 3), 6, out);
  // Read still fills the whole buffer, with 0xFF for each byte past the end.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "abc\xFF\xFF\xFF");
  video.Read(0xA000, 0, 2, out);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFF);
  video.Read(kColour, 0, 4, out);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "cd \x07");
}

}  // namespace
