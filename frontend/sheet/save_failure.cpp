#include "frontend/sheet/save_failure.h"

#include <cerrno>

namespace {

std::u16string Why(int error)
{
    switch (error) {
        case 0: return u"на его месте стоит не обычный файл или файл другого пользователя";
        case ENOSPC: return u"на диске нет свободного места";
        case EDQUOT: return u"исчерпана дисковая квота";
        case EFBIG: return u"файл превысил допустимый размер";
        case EACCES:
        case EPERM: return u"нет прав на запись";
        case EROFS: return u"файловая система доступна только для чтения";
        case ELOOP: return u"на его месте стоит символическая ссылка";
        case EISDIR: return u"на его месте стоит папка";
        case EIO: return u"ошибка ввода-вывода";
        case ENOMEM: return u"не хватает памяти";
        default: break;
    }
    std::u16string text = u"системная ошибка ";
    for (char c : std::to_string(error)) text += static_cast<char16_t>(c);
    return text;
}

}  // namespace

std::u16string SaveFailureText(const FaxSheetSaveFailure& failure)
{
    std::u16string text = failure.value.empty()
                              ? u"Не удалось сохранить список получателей в файл \"" + failure.path + u"\""
                              : u"Не удалось сохранить настройки факса в реестре (значение \"" + failure.value + u"\")";
    text += u": " + Why(failure.error) + u".\n\n";
    text += u"Факс не будет отправлен. Устраните причину и нажмите «OK» ещё раз или нажмите «Отмена».";
    return text;
}

LRESULT SaveAnswer(HWND page, FaxSheetSaveResult result, const FaxSheetSaveFailure& failure)
{
    if (result != kSheetSaveFailed) return PSNRET_NOERROR;
    WCHAR caption[128] = {};
    LoadStringW(PageState(page)->module, kStringErrorCaption, caption, 128);
    MessageBoxW(page, SaveFailureText(failure).c_str(), caption, MB_OK | MB_ICONERROR);
    return PSNRET_INVALID;
}
