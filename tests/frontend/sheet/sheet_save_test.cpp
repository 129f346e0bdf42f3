// An OK whose receivers or settings cannot be stored: the sheet says which file or value and
// why, stays open with what the user chose, and never ends as OK for it, so that its caller never
// takes an earlier run's receivers (or part of this run's) for the ones confirmed.
#include <signal.h>
#include <sys/resource.h>

#include "frontend/common/text_rules.h"
#include "tests/frontend/sheet/sheet_fixture.h"

namespace {

using SheetSave = SheetFixture;

HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Writes past `bytes` in any file fail with EFBIG, as on a disk that fills up, until Lift.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        ignoredBefore_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { Lift(); }
    bool active() const { return active_; }
    void Lift()
    {
        if (!active_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, ignoredBefore_);
        active_ = false;
    }

private:
    rlimit saved_{};
    sighandler_t ignoredBefore_ = SIG_DFL;
    bool active_ = false;
};

void TypeReceiver(HWND page, const char16_t* name, const char16_t* fax)
{
    SetDlgItemTextW(page, 3806, name);
    SetDlgItemTextW(page, 3808, fax);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(3802, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 3802)));
}

TEST_F(SheetSave, AFailedSaveIsSaidAndTheSheetNeverEndsAsOkForIt)
{
    const struct {
        const char* what;
        rlim_t limit;  // one receiver's file is 940 bytes, "CoverPagePout" 1,632 and more
        bool mendAndOk;  // the limit lifted and OK pressed again; else Cancel
        INT_PTR result;
        const char16_t* names;  // what the message names
    } cases[] = {
        {"the receivers file cut short, then cancelled", 500, false, -1, u"REC.DAT\""},
        {"the receivers file cut short, mended and OK again", 500, true, 1, u"REC.DAT\""},
        {"a settings value in the registry", 1200, false, -1, u"значение \"CoverPagePout\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrontendEnv env;
        SetUp();
        AddressBook();
        // An earlier run's receivers: two that this run does not choose.
        WriteFile("REC.DAT", std::vector<ContactRecord>(2, MakeContact(u"X", u"Old", u"999")));
        CountValue earlier{};
        earlier.contactCount = 2;
        WriteValue(kValueCountPout, earlier);
        messages_.clear();
        bool stayedOpen = false;
        const INT_PTR result = SheetRun([&](HWND sheet) {
            TypeReceiver(CurrentPage(sheet), u"Ева", u"555");
            FileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.active());
            SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            limit.Lift();
            stayedOpen = CurrentPage(sheet) != nullptr;
            SendMessageW(sheet, PSM_PRESSBUTTON, c.mendAndOk ? PSBTN_OK : PSBTN_CANCEL, 0);
        });
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].find(c.names), std::u16string::npos) << Narrow(messages_[0]);
        EXPECT_NE(messages_[0].find(u"файл превысил допустимый размер"), std::u16string::npos);
        EXPECT_NE(messages_[0].find(u"Факс не будет отправлен"), std::u16string::npos);
        CountValue count{};
        ASSERT_TRUE(ReadValue(kValueCountPout, count));
        if (c.mendAndOk) {
            // Stored once, as chosen: the failed OK added nothing to the list.
            ASSERT_EQ(count.contactCount, 1);
            EXPECT_EQ(FieldText(Receivers().at(0).name), u"Ева");
        } else {
            EXPECT_EQ(count.contactCount, 2);  // the earlier run's, which the result says not to take
        }
        TearDown();
    }
}

}  // namespace
