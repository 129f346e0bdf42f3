// The fax queue as a user installs it, on the test's own cupsd, sending to the test's own fax
// device; and what the device received, read as fax jobs and decoded by jbigkit.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/jbig_oracle.h"
#include "tests/support/scratch_dir.h"
#include "tests/tools/cups/private_cupsd.h"

struct FaxQueue {
    ScratchDir dir;
    PrivateCupsd cupsd{dir};
    FaxDevice device;
    std::string name = "fax";
    std::string installOutput;
    // install-queue NAME socket://127.0.0.1:PORT into this daemon and the scratch folder; true
    // when the queue was made.
    bool Install();
};

// The queue installed on its daemon and the sample letter made a PDF in its folder (*letter);
// failure says which step failed, with the daemon's log.
::testing::AssertionResult FaxQueueReady(FaxQueue& queue, std::string* letter);
// The daemon answers and install-queue has made the queue; else why not, with the daemon's log.
::testing::AssertionResult QueueReady(FaxQueue& queue);
// The queue's IPP address on the test's daemon.
std::string QueueUri(const FaxQueue& queue);
// ipptool -t -v on the queue's address: a test file and its variables ("-d", "NAME=VALUE", ...)
// in `args`. As a second local user (nobody) when `asNobody`, as another user's print dialog asks
// the scheduler. Its exit status, both outputs in *output.
int IpptoolRun(const FaxQueue& queue, const std::vector<std::string>& args, std::string* output, bool asNobody = false);
// Every job of the queue with all its attributes, as ipptool's Get-Jobs lists them to this user or
// to a second local user (nobody); ipptool's exit status, its output in *output.
int JobsListed(const FaxQueue& queue, bool asNobody, std::string* output);
// Why a second local user cannot be played here, or empty when it can.
std::string NobodyUnavailable();
// The job id ("fax-12") lp printed, or empty.
std::string LpJobId(const std::string& lpOutput);

// One fax job the device received: its PJL numbers, whether it ended or was cancelled, and its
// pages decoded by jbigkit.
struct ReceivedFax {
    std::vector<std::string> numbers;
    bool ended = false;
    bool cancelled = false;
    std::vector<JbigImage> pages;
    bool decoded = true;  // every page's image entity decoded
    std::vector<std::string> lines;
};
// Every fax job in one connection's bytes, in order; false with the reason when the bytes are no
// fax jobs.
bool ReceivedFaxRead(const std::string& bytes, std::vector<ReceivedFax>* jobs, std::string* error);
// The device's first connection, once it has come, read as fax jobs: success when it holds exactly
// one, which goes to *fax.
::testing::AssertionResult FirstConnectionIsOneFax(FaxQueue& queue, ReceivedFax* fax);

// The black pixels of a bi-level image.
size_t BlackCount(const JbigImage& image);
// The pages of a PDF as pdftoppm renders them at the fax resolution in black and white: the
// independent expectation of a fax page's ink. Empty when pdftoppm fails.
std::vector<size_t> PdfBlackCounts(const std::string& pdf, const std::string& scratchPrefix);
// Ghostscript makes a PDF from PostScript; true when it did.
bool PdfFromPostScript(const std::string& postscript, const std::string& pdf);
