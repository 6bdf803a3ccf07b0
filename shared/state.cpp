/*
 * Shared storage, zero at start except wher; pisof stays null until startup allocates it.
 */
#include "shared/state.h"

int16_t k[NDIALOG];
int16_t dela[NDIALOG];
int16_t happend[NSLOT];
int16_t errpis[NSLOT];
int16_t whaterr[2];
int16_t numbmp[2];
int16_t mirkle;
// Button i uses entries i and i + 5: button 0 spans 67 to 197.
int16_t wher[10] = {67, 257, 447, 637, 827, 197, 387, 577, 767, 957};
int32_t keyka;

char ima[NAME_BUF];
char bcgr[NAME_BUF];
char ishd[NAME_BUF];
char nodin[NAME_BUF];
int16_t imach;
int16_t rast;

char names[NAMES_MAX][NAME_MAX];
int16_t numname;

uint8_t *pisof;
uint8_t pic[PIC_SIZE];
char helpmas[HELP_SIZE];
int32_t nestr;
int16_t losk;
