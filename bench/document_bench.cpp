// Full-table figures: an SRT of 16384 entries read, a 16384-line script imported, and
// 16384 entries formatted and saved (the save includes fsync and rename).
#include <benchmark/benchmark.h>

#include <string>

#include "FileReplace.h"
#include "Files.h"
#include "TempFolder.h"
#include "SrtReader.h"
#include "SrtWriter.h"
#include "TempFolder.h"
#include "TextImporter.h"

namespace {

// Entry i starts in second i, so starts rise and no two entries overlap: i = 3725 gives {1, 2, 5,
// 25} to {1, 2, 5, 99}. The last field of the start is i % 100, so when that is 99 the start
// equals the end.
SubtitleTable fullTable() {
    SubtitleTable table;
    table.count = kTableSlots;
    for (int32_t i = 0; i < table.count; ++i) {
        SubtitleEntry& e = table.entries[i];
        // Every third entry has two lines. The literal is split before "dek" because a hex escape
        // takes every hex digit that follows, and d and e would join \xE1.
        assignText(e.text, "Tohle je titulek \xE8\xEDslo " + std::to_string(i) + (i % 3 == 0 ? "\r\na druh\xFD \xF8\xE1" "dek" : ""));
        e.start = {i / 3600, i / 60 % 60, i % 60, i % 100};
        e.end = {i / 3600, i / 60 % 60, i % 60, 99};
    }
    return table;
}

// The input is what appendSrt produces, written once before timing; opening and closing the reader
// are part of each timed pass.
void BM_ReadSrt16384(benchmark::State& state) {
    std::string bytes;
    appendSrt(bytes, fullTable());
    const TempFolder folder("bench");
    const std::string name = folder.file("read.srt");
    writeFile(name, bytes);
    // Kept outside the loop so that building the table is not timed; each pass reads into the
    // table the previous one filled.
    SubtitleTable table;
    for (auto _ : state) {
        TextReader reader;
        openTextReader(reader, name.c_str());
        benchmark::DoNotOptimize(readSrt(reader, table, nullptr));
        closeTextReader(reader);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadSrt16384)->Unit(benchmark::kMillisecond);

void BM_ImportText16384(benchmark::State& state) {
    std::string bytes;
    for (int i = 0; i < kTableSlots; ++i) {
        // The number makes each line's text different.
        bytes += "Repl\xEDka " + std::to_string(i);
        // Every fourth line is long enough to be cut at its punctuation.
        bytes += i % 4 == 0 ? ", kter\xE1 je dost dlouh\xE1 na to, aby se rozd\xECl" "ila na v\xED" "ce kousk\xF9, a to hned dvakr\xE1t.\r\n" : ".\r\n";
    }
    const TempFolder folder("bench");
    const std::string name = folder.file("import.txt");
    writeFile(name, bytes);
    const ImportOptions options = importOptionsFromArgument(nullptr);
    SubtitleTable table;
    for (auto _ : state) {
        TextReader reader;
        openTextReader(reader, name.c_str());
        benchmark::DoNotOptimize(importText(reader, table, options));
        closeTextReader(reader);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ImportText16384)->Unit(benchmark::kMillisecond);

void BM_FormatSrt16384(benchmark::State& state) {
    const SubtitleTable table = fullTable();
    std::string out;
    for (auto _ : state) {
        // Clearing keeps the string's capacity, so passes after the first measure formatting with
        // little or no allocation.
        out.clear();
        appendSrt(out, table);
        benchmark::DoNotOptimize(out.data());
    }
    // The string still holds the last pass's text here, so its size is the bytes of one pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_FormatSrt16384)->Unit(benchmark::kMillisecond);

void BM_SaveSrt16384(benchmark::State& state) {
    const SubtitleTable table = fullTable();
    const TempFolder folder("bench");
    const std::string name = folder.file("save.srt");
    // srtBytes runs inside the loop, so formatting is timed with the write. The name stays the
    // same, so later passes replace the file saved before.
    for (auto _ : state) benchmark::DoNotOptimize(replaceFileContents(name, srtBytes(table)));
}
BENCHMARK(BM_SaveSrt16384)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
