/*
 * Turns an error code into a row of four line pointers: the literals become CP866 constants at
 * compile time, plain pointers name them, and a static table groups them by code, so callers free
 * nothing.
 */
#include "dialogs/texts.h"

#include "ui/cp866text.h"

namespace {

constexpr Cp866 t_errl1_1{u8"Нельзя произвести трансформацию,"};
constexpr Cp866 t_errl1_2{u8"так как сумма горизонтальных"};
constexpr Cp866 t_errl1_3{u8"размеров исходнго 'объема'"};
constexpr Cp866 t_errl1_4{u8"и BACKGROUNDа превышает 1024..."};
constexpr Cp866 t_errl2_1{u8"так как вертикальный размер"};
constexpr Cp866 t_errl2_2{u8"исходного 'объема' больше,"};
constexpr Cp866 t_errl2_3{u8"чем BACKGROUND..."};
constexpr Cp866 t_errl3_1{u8"так как горизонтальный размер"};
constexpr Cp866 t_errl3_2{u8"BACKGROUNDа превышает 256..."};
constexpr Cp866 t_errl4_2{u8"BACKGROUNDа ниже 128..."};
constexpr Cp866 t_errl5{u8"Не могу открыть файл..."};

} // namespace

// The error box lines, CP866.
const char *errl1_1 = t_errl1_1.s, *errl1_2 = t_errl1_2.s, *errl1_3 = t_errl1_3.s,
           *errl1_4 = t_errl1_4.s;
const char *errl2_1 = t_errl2_1.s, *errl2_2 = t_errl2_2.s, *errl2_3 = t_errl2_3.s;
const char *errl3_1 = t_errl3_1.s, *errl3_2 = t_errl3_2.s;
// Codes 3 and 4 both concern the horizontal size, so they share one text.
const char *errl4_1 = t_errl3_1.s, *errl4_2 = t_errl4_2.s;
const char *errl5 = t_errl5.s;

const char *const *error_lines(int code) {
    // A null entry keeps its place in the row: code 5 has its only text second.
    static const char *const table[5][4] = {
        {errl1_1, errl1_2, errl1_3, errl1_4}, {errl1_1, errl2_1, errl2_2, errl2_3},
        {errl1_1, errl3_1, errl3_2, nullptr}, {errl1_1, errl4_1, errl4_2, nullptr},
        {nullptr, errl5, nullptr, nullptr},
    };
    // Code 5 reads table[4]; 0 or 6 gives null.
    return code >= 1 && code <= 5 ? table[code - 1] : nullptr;
}
