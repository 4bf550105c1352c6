// stepTime carries and borrows, the cursor moves and the slot operations of the table.
#include <gtest/gtest.h>

#include <string>

#include "SubtitleTable.h"
#include "TestFiles.h"

namespace {

// Checks time stepping, cursor movement and slot editing on tables in memory, mostly made by
// tableOf. The cursor is held as top, the first visible entry, plus row, the offset below it, so
// the current entry is top + row. Moves, inserts and deletes have to keep that sum below count, or
// at zero when the table is empty, and the random walk checks this after each step. The slot array
// keeps its full size, and count says which slots are in use.
CueTime at(int32_t h, int32_t m, int32_t s, int32_t cs) { return CueTime{h, m, s, cs}; }

TEST(StepTime, CarriesBorrowsAndStopsAtZero) {
    struct Case {
        CueTime before;
        int32_t step;
        CueTime after;
    };
    // A step is held to one second either way: 250 acts as 100 and INT32_MIN as -100. Carry and
    // borrow run through all fields: 0:59:59.95 plus 10 is 1:00:00.05. A result below zero becomes
    // zero, while hours go on past 99.
    const Case cases[] = {
        {at(0, 0, 59, 95), 10, at(0, 1, 0, 5)},
        {at(0, 59, 59, 95), 10, at(1, 0, 0, 5)},
        {at(99, 59, 59, 99), 1, at(100, 0, 0, 0)},
        {at(0, 0, 0, 5), -10, at(0, 0, 0, 0)},
        {at(0, 0, 0, 0), -10, at(0, 0, 0, 0)},
        {at(1, 0, 0, 0), -10, at(0, 59, 59, 90)},
        {at(0, 0, 1, 0), -100, at(0, 0, 0, 0)},
        {at(0, 0, 0, 99), -100, at(0, 0, 0, 0)},
        {at(0, 1, 0, 0), -1, at(0, 0, 59, 99)},
        {at(0, 0, 0, 0), 250, at(0, 0, 1, 0)},
        {at(0, 0, 5, 0), -250, at(0, 0, 4, 0)},
        {at(0, 0, 5, 0), INT32_MIN, at(0, 0, 4, 0)},
        {at(0, 0, 5, 0), INT32_MAX, at(0, 0, 6, 0)},
        {at(0, 0, 0, 50), 0, at(0, 0, 0, 50)},
        {at(2, 0, 0, 0), 100, at(2, 0, 1, 0)},
    };
    for (const Case& c : cases) {
        CueTime t = c.before;
        stepTime(t, c.step);
        EXPECT_EQ(t, c.after) << c.before.hours << ":" << c.before.minutes << ":" << c.before.seconds << "."
                              << c.before.centiseconds << " by " << c.step;
    }
}

// Each text carries its index, so an entry can still be recognised after an insert or delete has
// moved it. count must not exceed kTableSlots.
SubtitleTable tableOf(int32_t count) {
    SubtitleTable table;
    for (int32_t i = 0; i < count; ++i) {
        assignText(table.entries[i].text, "entry " + std::to_string(i));
        table.entries[i].start = at(0, 0, i % 60, 0);
    }
    table.count = count;
    return table;
}

TEST(CursorMoves, FollowTheRulesAtEveryEnd) {
    enum Move { Down, Advance, Up, PageDown, PageUp };
    struct Case {
        int32_t count, visible, top, row;
        Move move;
        int32_t wantTop, wantRow;
    };
    // Advance scrolls while entries remain below the window and moves the row once none do; with
    // 50 entries and 20 visible rows that turns at top 30. Down moves the row first and scrolls
    // from the bottom row. A page down that would pass the end lands on the last entry: 30 entries
    // from top 5 give top 10, row 19. A page up that arrives at top 0 also sets row to 0, even
    // when it starts from top 20 exactly.
    const Case cases[] = {
        {50, 20, 0, 5, Advance, 1, 5},
        {50, 20, 0, 5, Down, 0, 6},
        {50, 20, 0, 19, Down, 1, 19},
        {50, 20, 30, 10, Advance, 30, 11},
        {50, 20, 30, 19, Advance, 30, 19},
        {50, 20, 30, 19, Down, 30, 19},
        {5, 20, 0, 4, Down, 0, 4},
        {0, 20, 0, 0, Down, 0, 0},
        {0, 20, 0, 0, Advance, 0, 0},
        {50, 20, 3, 0, Up, 2, 0},
        {50, 20, 3, 4, Up, 3, 3},
        {50, 20, 0, 0, Up, 0, 0},
        {30, 20, 5, 10, PageDown, 10, 19},
        {12, 20, 0, 3, PageDown, 0, 11},
        {100, 20, 0, 3, PageDown, 20, 3},
        {0, 20, 0, 0, PageDown, 0, 0},
        {100, 20, 40, 3, PageUp, 20, 3},
        {100, 20, 20, 3, PageUp, 0, 0},
        {100, 20, 5, 3, PageUp, 0, 0},
        {3, 1, 0, 0, Down, 1, 0},
        {3, 1, 2, 0, PageDown, 2, 0},
    };
    for (const Case& c : cases) {
        SubtitleTable table = tableOf(c.count);
        table.top = c.top;
        table.row = c.row;
        switch (c.move) {
            case Down: cursorDown(table, c.visible); break;
            case Advance: markAdvance(table, c.visible); break;
            case Up: cursorUp(table); break;
            case PageDown: pageDown(table, c.visible); break;
            case PageUp: pageUp(table, c.visible); break;
        }
        EXPECT_EQ(table.top, c.wantTop) << "count " << c.count << " top " << c.top << " row " << c.row << " move " << c.move;
        EXPECT_EQ(table.row, c.wantRow) << "count " << c.count << " top " << c.top << " row " << c.row << " move " << c.move;
    }
}

TEST(CursorMoves, KeepTheInvariantsOverLongRandomWalks) {
    SubtitleTable table = tableOf(137);
    const int32_t visible = 20;
    // The fixed seed makes the walk the same on each run, and unsigned arithmetic may wrap. The
    // move is taken from the upper bits because the low bits of such a generator repeat quickly;
    // the lowest one just alternates.
    uint32_t seed = 12345;
    for (int step = 0; step < 20000; ++step) {
        seed = seed * 1103515245u + 12345u;
        switch ((seed >> 16) % 7) {
            case 0: cursorDown(table, visible); break;
            case 1: markAdvance(table, visible); break;
            case 2: cursorUp(table); break;
            case 3: pageDown(table, visible); break;
            case 4: pageUp(table, visible); break;
            case 5: if (table.count < 200) insertEntry(table, (seed & 1) != 0); break;
            case 6: deleteEntry(table); break;
        }
        ASSERT_GE(table.row, 0);
        ASSERT_LT(table.row, visible);
        ASSERT_GE(table.top, 0);
        if (table.count > 0) ASSERT_LE(table.top + table.row, table.count - 1);
        else ASSERT_EQ(table.top + table.row, 0);
    }
}

TEST(InsertEntry, OpensASlotAtTheCursor) {
    SubtitleTable table = tableOf(5);
    table.row = 3;
    // With true the new slot gets a copy of the current entry and the old ones move down: entry 3
    // then stands in slots 3 and 4, entry 4 in slot 5.
    insertEntry(table, true);
    ASSERT_EQ(table.count, 6);
    EXPECT_EQ(table.row, 3);
    EXPECT_EQ(textView(table.entries[3].text), "entry 3");
    EXPECT_EQ(textView(table.entries[4].text), "entry 3");
    EXPECT_EQ(textView(table.entries[5].text), "entry 4");

    // With false the new slot must be cleared, not merely opened by the shift, because slot 3 held
    // a text until now.
    insertEntry(table, false);
    ASSERT_EQ(table.count, 7);
    EXPECT_EQ(table.entries[3].text.length, 0);
    EXPECT_EQ(table.entries[3].start, CueTime{});
    EXPECT_EQ(textView(table.entries[6].text), "entry 4");
}

// In a full table an insert must change nothing, since a shift would push entry 16383 out.
TEST(InsertEntry, FullTableAndEmptyTable) {
    SubtitleTable full = tableOf(kTableSlots);
    full.row = 2;
    insertEntry(full, false);
    EXPECT_EQ(full.count, kTableSlots);
    EXPECT_EQ(textView(full.entries[2].text), "entry 2");
    EXPECT_EQ(textView(full.entries[kTableSlots - 1].text), "entry 16383");

    // On an empty table slot 0 may hold leftovers of commands that ignore the count.
    SubtitleTable empty;
    assignText(empty.entries[0].text, "leftover");
    insertEntry(empty, false);
    EXPECT_EQ(empty.count, 1);
    EXPECT_EQ(empty.entries[0].text.length, 0);
}

TEST(DeleteEntry, RemovesTheCurrentEntry) {
    // In the second row the cursor is on entry 29, the last of 30. Once that is gone the last
    // index is 28, so top has to follow it.
    const struct Row {
        const char* what;
        int32_t entries, top, row;
        int32_t count, topAfter, rowAfter;  // the slot at count is emptied
        bool movedUp;                       // entries 2 and 4 now stand in slots 1 and 3
    } rows[] = {
        {"inside the table", 5, 0, 1, 4, 0, 1, true},
        {"the last entry on the first visible row: the list scrolls up by one", 30, 29, 0, 29, 28, 0, false},
        {"the only entry", 1, 0, 0, 0, 0, 0, false},
    };
    for (const Row& r : rows) {
        SubtitleTable table = tableOf(r.entries);
        table.top = r.top;
        table.row = r.row;
        deleteEntry(table);
        EXPECT_EQ(table.count, r.count) << r.what;
        EXPECT_EQ(table.top, r.topAfter) << r.what;
        EXPECT_EQ(table.row, r.rowAfter) << r.what;
        // The later entries move up, so the slot that falls out of use must be emptied or it would
        // keep a second copy of the last entry.
        EXPECT_EQ(table.entries[static_cast<size_t>(r.count)].text.length, 0) << r.what;
        if (r.movedUp) {
            EXPECT_EQ(textView(table.entries[1].text), "entry 2");
            EXPECT_EQ(textView(table.entries[3].text), "entry 4");
        }
        if (r.count == 0) {
            deleteEntry(table);
            EXPECT_EQ(table.count, 0) << "deleting from an empty table";
        }
    }
}

TEST(ShiftAllTimes, StopsEachTimeAtZero) {
    SubtitleTable table = tableOf(3);
    table.entries[0].start = at(0, 0, 0, 30);
    table.entries[0].end = at(0, 0, 2, 0);
    table.entries[3].start = at(5, 0, 0, 0);  // not in use: left alone
    // Start and end are cut separately, so an entry can get shorter: 0.30 to 2.00 lasts 1.70
    // seconds and becomes 0.00 to 1.00.
    shiftAllTimes(table, -100);
    EXPECT_EQ(table.entries[0].start, at(0, 0, 0, 0));
    EXPECT_EQ(table.entries[0].end, at(0, 0, 1, 0));
    EXPECT_EQ(table.entries[2].start, at(0, 0, 1, 0));
    EXPECT_EQ(table.entries[3].start, at(5, 0, 0, 0));
    shiftAllTimes(table, 100);
    EXPECT_EQ(table.entries[0].start, at(0, 0, 1, 0));  // the cut at zero is not undone
    EXPECT_EQ(table.entries[0].end, at(0, 0, 2, 0));
}

// Characters are single bytes, so a control code and 0xE8 are both accepted. The result is false
// when the text already has 255 bytes, when there is nothing to remove, and when the table has no
// current entry.
TEST(TextEditing, AppendAndRemoveRespectTheLimits) {
    SubtitleTable table = tableOf(2);
    table.row = 1;
    EXPECT_TRUE(appendChar(table, 0x01));
    EXPECT_TRUE(appendChar(table, 0xE8));
    EXPECT_EQ(textView(table.entries[1].text), "entry 1\x01\xE8");
    EXPECT_TRUE(removeLastChar(table));
    EXPECT_EQ(textView(table.entries[1].text), "entry 1\x01");

    assignText(table.entries[1].text, std::string(255, 'a'));
    EXPECT_FALSE(appendChar(table, 'b'));
    EXPECT_EQ(table.entries[1].text.length, 255);

    table.entries[1].text.length = 0;
    EXPECT_FALSE(removeLastChar(table));

    SubtitleTable empty;
    EXPECT_FALSE(appendChar(empty, 'a'));
    EXPECT_FALSE(removeLastChar(empty));
    EXPECT_EQ(empty.entries[0].text.length, 0);
}

TEST(ClearTable, EmptiesEverySlot) {
    SubtitleTable table = tableOf(10);
    table.top = 3;
    table.row = 2;
    clearTable(table);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.top, 0);
    EXPECT_EQ(table.row, 0);
    // Clearing empties the slots but must not shrink the array, which is indexed by slot number
    // elsewhere.
    EXPECT_EQ(table.entries.size(), static_cast<size_t>(kTableSlots));
    EXPECT_EQ(table.entries[9].text.length, 0);
    EXPECT_EQ(table.entries[9].start, CueTime{});
}

}  // namespace
