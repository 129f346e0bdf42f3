// librastrel.so's exports as a host sees them: every name of the library's ordinal table (which
// the export table's tests hold to the version script and to the library's dynamic symbols) is
// declared in engine/include/rastrel/, the only engine headers this file includes.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "rastrel/ime.h"
#include "rastrel/imx.h"
#include "rastrel/imx_cmm.h"
#include "rastrel/imx_errdiff.h"
#include "rastrel/imx_halftone.h"
#include "rastrel/ordinals.h"

namespace {

struct DeclaredExport {
    const char* name;
    const void* address;
};
// clang-format off
#define DECLARED(name) DeclaredExport{#name, reinterpret_cast<const void*>(&name)}
// clang-format on

const DeclaredExport kDeclared[] = {
    DECLARED(ImeExtAlloc),
    DECLARED(ImeExtFree),
    DECLARED(ImeExtJobDataWrite),
    DECLARED(ImeExtLogEvent),
    DECLARED(ImeExtTextureAlloc),
    DECLARED(ImeExtTextureFree),
    DECLARED(ImeRender),
    DECLARED(ImeRenderOverlay),
    DECLARED(ImxAlloc),
    DECLARED(ImxFree),
    DECLARED(ImxJobDataWrite),
    DECLARED(ImxLogEvent),
    DECLARED(ImxCpuCapsGet),
    DECLARED(ImxTextureAlloc),
    DECLARED(ImxTextureFree),
    DECLARED(ImxHalftoneCreate),
    DECLARED(ImxHalftoneDestroy),
    DECLARED(ImxHalftoneLoad),
    DECLARED(ImxHalftoneTextureImage),
    DECLARED(ImxHalftoneTextureColor),
    DECLARED(ImxJBIGEncoderDeinit),
    DECLARED(ImxJBIGEncoderInit),
    DECLARED(ImxJBIGImageBandAdd),
    DECLARED(ImxJBIGImageBegin),
    DECLARED(ImxJBIGImageEnd),
    DECLARED(ImxCmmInit),
    DECLARED(ImxCmmDeinit),
    DECLARED(ImxCmmWorldApplyImage),
    DECLARED(ImxCmmWorldApplyColor),
    DECLARED(ImxCmmWorldCreate),
    DECLARED(ImxCmmWorldDestroy),
    DECLARED(ImxCmmWorldLoad),
    DECLARED(ImxErrDiffCreate),
    DECLARED(ImxErrDiffDestroy),
    DECLARED(ImxErrDiffImage),
    DECLARED(ImxErrDiffLoadConfig),
    DECLARED(ImxErrDiffConfigure),
    DECLARED(FaxModuleOrdinals),
};

TEST(PublicExports, EveryNameOfTheOrdinalTableIsDeclared)
{
    std::set<std::string> declared;
    for (const DeclaredExport& e : kDeclared) {
        EXPECT_NE(e.address, nullptr) << e.name;
        declared.insert(e.name);
    }
    EXPECT_EQ(declared.size(), std::size(kDeclared)) << "a name is listed twice";
    std::set<std::string> table{FAX_MODULE_ORDINALS_SYMBOL};
    uint32_t count = 0;
    for (const FaxModuleOrdinal* entry = FaxModuleOrdinals; entry->name != nullptr; ++entry, ++count)
        table.insert(entry->name);
    EXPECT_EQ(count, RASTREL_EXPORT_COUNT);
    EXPECT_EQ(declared, table);
}

}  // namespace
