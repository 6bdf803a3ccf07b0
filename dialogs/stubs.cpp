// Placeholders until the name field, file list, View and Convert land.
#include "dialogs/convert.h"
#include "dialogs/filelist.h"
#include "dialogs/namefield.h"
#include "dialogs/view.h"
#include "shell/state.h"
#include "ui/graph.h"

// Reads no key and draws no caret; its one effect is to leave the user font at size 9 as the
// current text style.
void inputname(int, char *, int, int) {
    settextstyle(userfont, 0, 9);
}
// 1 means refused, so no byte passes as a file name character.
int whatthat(unsigned char) {
    return 1;
}
void sbros(int, char *, int) {}
void nametoname(char *, int, int, int) {}
void list_initial(int) {}
void list_up(int) {}
void list_down(int) {}
void list_done(int) {}
void view(int, int) {}
void view_ok() {}
void view_cancel() {}
void transform(int, int) {}
void make_active(int) {}
void convert_switch() {}
void convert_cancel() {}
void convert_ok() {}
