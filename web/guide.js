// The page's own words: the guidance panel beside the program and the
// texts of the bar and the upload notices, in English, or in Russian when
// the browser's first language is Russian.

export const lang = /^ru\b/i.test((navigator.languages && navigator.languages[0]) ||
                                  navigator.language || '') ? 'ru' : 'en';

// The dialogs' labels as the program draws them, and what they mean.
const LABELS = {
  en: [
    ['Введите имя файла', 'type the name of the file (View)'],
    ['Выбор файла', 'choose a file: the list of BMP files in the folder'],
    ['Введите имя BACKGROUNDа', 'type the name of the BACKGROUND, the texture (Convert, upper field)'],
    ["Введите имя исходного 'объeма'",
     "type the name of the source 'volume', the depth map (Convert, lower field)"],
    ['Вы уверены, что хотите покинуть программу?', 'are you sure you want to leave the program?'],
    ['Нельзя произвести трансформацию, так как...', 'the stereogram cannot be made, because...'],
    ["...сумма горизонтальных размеров исходнго 'объема' и BACKGROUNDа превышает 1024...",
     'the depth map and the BACKGROUND together are wider than 1024'],
    ["...вертикальный размер исходного 'объема' больше, чем BACKGROUND...",
     'the depth map is taller than the BACKGROUND'],
    ['...горизонтальный размер BACKGROUNDа превышает 256... / ниже 128...',
     'the BACKGROUND is wider than 256 / narrower than 128'],
    ['Не могу открыть файл...', 'cannot open the file: no such name, or not a palette BMP'],
  ],
  ru: [
    ['Введите имя файла', 'имя файла для просмотра (View)'],
    ['Выбор файла', 'список BMP-файлов папки'],
    ['Введите имя BACKGROUNDа', 'имя узора, BACKGROUND (Convert, верхнее поле)'],
    ["Введите имя исходного 'объeма'", 'имя карты глубины (Convert, нижнее поле)'],
    ['Не могу открыть файл...', 'такого файла нет, или это не BMP с палитрой'],
  ],
};

const GUIDE = {
  en: {
    title: 'How to use Tavrino',
    body: [
      'Tavrino makes a stereogram: a repeating pattern in which a shape shows in depth. ' +
      'It takes two pictures from its folder:',
      ['<b>BACKGROUND</b>: the texture, 128 to 256 pixels wide, repeated across the picture. ' +
       'A fine, busy pattern works best.',
       "<b>source 'volume'</b>: the depth map. The palette index of each pixel (0-255) is its " +
       'depth: the higher, the nearer. A grey picture, brighter meaning nearer, is the easy way.'],
      'Names have at most 8 + 3 characters (an 8.3 name such as FON1.BMP): Latin letters, ' +
      'digits, - _ ~. Pictures you add here (PNG, JPEG, WebP, GIF, any BMP) become such 8-bit ' +
      'BMP files; a grey one keeps its grey as the depth.',
      'Convert (key 2): type or pick the BACKGROUND (Done takes the highlighted name), Tab or ' +
      'tap the lower field, the same for the depth map, then OK. The stereogram is stored as ' +
      'stereo.bmp; any key, or a tap, brings the title back.',
      '<b>How to look</b>: sit straight in front of the screen and look through it, as if at ' +
      'something far behind: eyes parallel and relaxed. The pattern doubles; let the repeats ' +
      'merge, and the shape comes out. If it looks hollow, your eyes are crossed.',
      'On a phone a tap is a click; tap a name field for the keyboard.',
      '<b>Make a stereogram of your own picture</b>: "Make a stereogram (Studio)" at the top. ' +
      'Give it a grey depth map (white near, black far; a PNG or JPEG, or one of its ready ' +
      'maps), or type words as its "Text" and it raises them with a rounded bevel, or give ' +
      'its "Model" a 3D model (OBJ, STL, PLY, or glTF: a .gltf dropped together with its ' +
      '.bin, or a .glb; or one of its own two), which you turn by dragging it and scale with ' +
      'the wheel or a pinch; and a ' +
      'texture such as a photo, or random dots; it scales big pictures itself, ' +
      'draws with the finer method of tavrino-convert --fine, shows the stereogram as you ' +
      'change the settings, full screen at 1:1 on a tap, and keeps it until "Clear my files". ' +
      'Under Film it makes a WebM video or a looping GIF: of depth frames given together, or ' +
      'of its depth picture or words, with fresh random dots every frame or scrolled ' +
      'across, or of its model turning, rocking or coming nearer; Play shows the motion in ' +
      'the preview first; each frame is the batch ' +
      "tool's frame with the same options. " +
      'On a computer the batch tool does the same: ' +
      '<code>tavrino-convert --fine -o stereo.png texture.jpg depth.png</code>. ' +
      'Its "True size on this screen" measures the screen with a bank card held to an ' +
      'on-screen ruler, then sets the repeat width and the depth from your eyes\' ' +
      'separation and distance, as <code>tavrino-convert --dpi --eye-sep --distance</code>.',
      '<b>Reveal, and how to look</b> at the top: a practice picture whose two guide dots ' +
      'become three when your eyes are right, for wall-eyed or cross-eyed viewing; and ' +
      'Reveal, which shows the depth hidden in any stereogram you drop (PNG, JPEG, GIF, ' +
      'BMP, WebP), shaded or as a map, and saves it as depth.png, as ' +
      '<code>tavrino-convert --reveal</code>; a picture in which nothing repeats gets ' +
      '"no repeat found".',
      'What the labels say:',
    ],
    labels: 'en',
    fold: 'Guide',
  },
  ru: {
    title: 'Как работать с Tavrino',
    body: [
      'Tavrino строит стереограмму: картинку из повторяющегося узора, в которой видна ' +
      'объемная фигура. Нужны две картинки из папки программы:',
      ['<b>BACKGROUND</b> - узор шириной от 128 до 256 точек, он повторяется по всей ' +
       'картинке. Лучше всего мелкий пестрый узор.',
       "<b>исходный 'объем'</b> - карта глубины. Номер цвета точки в палитре (0-255) - ее " +
       'глубина: чем больше, тем ближе. Проще всего серая картинка: светлее - ближе.'],
      'Имена - не длиннее 8 + 3 знаков (имя 8.3, например FON1.BMP): латинские буквы, цифры, ' +
      '- _ ~. Добавленные здесь картинки (PNG, JPEG, WebP, GIF, любые BMP) становятся такими ' +
      '8-битными BMP; у серой картинки серый тон остается глубиной.',
      'Convert (клавиша 2): наберите или выберите BACKGROUND (Done берет подсвеченное имя), ' +
      'Tab или касание нижнего поля, так же карту глубины, затем OK. Стереограмма ' +
      'записывается в stereo.bmp; любая клавиша или касание возвращает к заставке.',
      '<b>Как смотреть</b>: сядьте прямо перед экраном и смотрите сквозь него, как бы на ' +
      'далекий предмет: глаза параллельны и расслаблены. Узор начнет двоиться; дайте повторам ' +
      'слиться, и проступит фигура. Если фигура вдавлена, вы смотрите скрестив глаза.',
      'На телефоне касание - это щелчок; коснитесь поля имени, чтобы открыть клавиатуру.',
      '<b>Стереограмма из своей картинки</b>: "Сделать стереограмму (Студия)" вверху. Дайте ' +
      'ей серую карту глубины (белое близко, черное далеко; PNG или JPEG, или одну из готовых) ' +
      'или наберите слова в ее "Тексте", и она поднимет их со скругленным скосом, или дайте ' +
      'ее "Модели" трехмерную модель (OBJ, STL, PLY или glTF: .gltf вместе с его .bin, или ' +
      '.glb; или одну из двух своих), которую можно поворачивать, перетаскивая, и ' +
      'увеличивать колесиком или двумя пальцами; и узор, например фотографию, или случайные точки; большие картинки она уменьшает сама, ' +
      'строит точным способом tavrino-convert --fine, показывает стереограмму при каждом ' +
      'изменении настроек, по касанию во весь экран в масштабе 1:1, и хранит ее до "Удалить ' +
      'мои файлы". В разделе "Фильм" она делает видео WebM или повторяющийся GIF: из кадров ' +
      'глубины, выбранных вместе, или из своей карты глубины или слов, с новыми случайными ' +
      'точками в каждом кадре или с прокруткой, или из своей модели, которая вращается, ' +
      'качается или приближается; кнопка "Пуск" сначала показывает движение в окне; ' +
      'каждый кадр - тот же, что у пакетной ' +
      'программы с теми же настройками. ' +
      'На компьютере то же делает пакетная программа: ' +
      '<code>tavrino-convert --fine -o stereo.png texture.jpg depth.png</code>. ' +
      'Ее "Истинный размер на этом экране" измеряет экран банковской картой, приложенной ' +
      'к линейке на экране, и задает ширину повтора и глубину по расстоянию между глазами ' +
      'и до экрана, как <code>tavrino-convert --dpi --eye-sep --distance</code>.',
      '<b>Что внутри, и как смотреть</b> вверху: картинка для упражнения, две точки над ' +
      'которой становятся тремя, когда глаза смотрят как надо, параллельно или скрестив ' +
      'глаза; и поиск глубины, спрятанной в любой перетащенной стереограмме (PNG, JPEG, ' +
      'GIF, BMP, WebP), с тенями или картой, с сохранением в depth.png, как ' +
      '<code>tavrino-convert --reveal</code>; для картинки без повторов - "не найдено ' +
      'повтора".',
      'Что значат надписи:',
    ],
    labels: 'ru',
    fold: 'Справка',
  },
};

// The bar's labels and the notices' phrases.
const WORDS = {
  en: {
    add: 'Add pictures…',
    drop: 'or drop them on the page',
    stereo: 'Download stereo.bmp',
    download: 'Download',
    files: 'Files of the folder',
    clear: 'Clear my files',
    clearSure: 'Clear them? Tap again',
    again: 'Start again',
    ended: 'Tavrino has ended.',
    endedWith: (s) => `Tavrino has ended with status ${s}.`,
    unreadable: (n) => `${n}: the browser cannot read this picture; nothing was stored.`,
    tooBig: (n, w, h) => `${n}: ${w} x ${h} is more than the page takes (50 megapixels);` +
                         ' nothing was stored.',
    tooLong: (n, w, h) => `${n}: ${w} x ${h} has a side longer than the program reads` +
                          ' (32767 pixels); nothing was stored.',
    kept: (bits) => `${bits}-bit BMP, kept as it is`,
    greys: '256 greys (the grey is the depth)',
    colours: (k) => `${k} colours`,
    texNarrow: 'Too narrow for a BACKGROUND (128-256)',
    texWide: 'Too wide for a BACKGROUND (128-256)',
    texOk: (w, h) => `Usable as a BACKGROUND beside depth maps of at most ${w} x ${h}`,
    depthWide: 'too wide for a depth map (at most 896, beside a BACKGROUND of 128)',
    depthOk: (w, h) => `usable as a depth map beside a BACKGROUND of at most ${w}` +
                       ` (and at least ${h} tall)`,
    crop: 'Crop to 256 wide (BACKGROUND)',
    scaleTex: 'Scale to 256 wide (BACKGROUND)',
    scaleDepth: (w, h) => `Scale to ${w} x ${h} (depth map)`,
    cropped: 'cropped, its colours kept',
    scaled: 'scaled down, its colours kept',
    keptBeside: (bits, had) => `${bits}-bit BMP, kept as it is under a new name: the` +
                               ` folder's ${had} stays as it was`,
    megabytes: (n) => `${n} MB`,
    storageFull: (name, size, used) =>
      `${name} (${size}) was not kept: the browser's storage for this page is full, and a` +
      ` reload would lose it.${used ? ` The page keeps ${used} there now.` : ''} Download` +
      ' the files you need, then make room: "Clear my files" removes all the files kept,' +
      ' or free space on the device. Leaving the page asks first while a file is not kept.',
    notKept: (name, why) =>
      `${name} was not kept in the browser's storage (${why}), and a reload would lose it.` +
      ' Download it to keep it. Leaving the page asks first while a file is not kept.',
    frontProgram: 'Tavrino 2.5, the 1999 program',
    frontStudio: 'Make a stereogram (Studio)',
    openStudio: 'Open in Studio',
    empty: (n) => `${n}: the file is empty (0 bytes); nothing was stored.`,
    depthColour: 'not a depth map: its colours are no depths (the Studio takes it as a texture)',
    studioUnreadable: (n) => `${n}: the browser cannot read this picture; the Studio keeps` +
                             ' the one it had.',
    studioEmpty: (n) => `${n}: the file is empty (0 bytes); the Studio keeps the one it had.`,
    studioTooBig: (n, w, h) => `${n}: ${w} x ${h} is more than the page takes (50 megapixels);` +
                               ' the Studio keeps the one it had.',
    depthScaled: (w0, h0, w, h) => `The depth map ${w0} x ${h0} is scaled to ${w} x ${h}, the` +
                                   ' most the Studio draws (16 megapixels).',
    textureScaled: (w0, h0, w, h) => `The texture ${w0} x ${h0} is scaled to ${w} x ${h};` +
                                     ' "Repeat width" sets its width.',
    studioDotSize: 'Dot size (1-8 pixels)',
    studioFull: 'Full screen, 1:1',
    studioClose: 'Close',
    studioLook: 'How to look: look through the screen as if far behind it and let the repeats' +
                ' merge. A tap leaves; pinch or wheel zooms.',
    studioPick: 'Or pick one',
    studioPickNone: '(choose a picture)',
    studioAdded: 'Added',
    studioFolder: "The folder's pictures",
    studioGallery: 'Ready depth maps and models',
    gallery: { heart: 'Heart', face: 'Face', torus: 'Torus', stairs: 'Stairs',
               pyramid: 'Pyramid', ripples: 'Ripples', flower: 'Flower', word: 'A word',
               knot: 'Knot (model)', vase: 'Vase (model)' },
    galleryWord: 'Hello',
    studioText: 'Text: words as the depth map',
    studioWords: 'Words (several lines allowed)',
    studioFontSize: 'Font size in pixels (empty: the words fill the map)',
    studioBevel: 'Bevel in pixels: how far the letters\' shoulders round (empty: 60% of the ' +
                 'half-stroke)',
    studioTextName: (w, h) => `Text, ${w} x ${h}`,
    studioTextEmpty: 'Type some words: the Studio keeps the map it had.',
    studioTextFitsNot: 'The words fit the map at no legible size: the Studio keeps the map it had.',
    studioPng: 'Download PNG',
    studioDepthPic: 'Depth picture (white near, black far)',
    studioTexture: 'Texture',
    studioChoose: 'tap to choose, or drop one here',
    studioNone: 'none: random dots (tap to choose, or drop one here)',
    studioDots: 'Random dots instead of the texture',
    studioSeed: "Dots' seed",
    studioSeparation: 'Repeat width: the pattern\'s, 32-1024 (empty: the texture\'s own, up' +
                      ' to half the map, else an eighth of the picture)',
    studioMu: 'Depth',
    studioOversample: 'Oversampling',
    studioCross: 'Cross-eyed',
    studioGuides: 'Guide dots',
    studioMade: (w, h, ms, n) => `${w} x ${h}, drawn in ${Math.round(ms)} ms by ${n} workers.`,
    texNarrowFine: 'The texture must be at least 32 pixels wide.',
    texWideFine: 'The texture must be at most 1024 pixels wide.',
    tooWideFine: 'The depth picture and the texture together are wider than 16384.',
    tooTallFine: 'The depth picture is taller than 16384.',
    studioRefused: 'This picture cannot be made.',
    film: 'Film',
    filmFrames: 'Depth frames (several pictures, in the order of their names)',
    filmFramesNone: "none: the depth picture above in every frame (tap to choose)",
    filmFramesGiven: (n, first, last) => `${n} frames, ${first} to ${last}`,
    filmCount: 'Frames (1-10000)',
    filmFps: 'Frames a second (1-120)',
    filmFresh: 'Fresh random dots every frame, so that no still shows the shape',
    filmScroll: 'Scroll the depth map (the words) across, right to left, once round',
    filmWebm: 'Download WebM',
    filmGif: 'Download GIF',
    filmNoDepth: 'Choose a depth picture first.',
    filmUnreadable: (i, n) => `Frame ${i}: ${n}: the browser cannot read this picture.`,
    filmSizes: (i, n, w, h, w0, h0) => `Frame ${i}: ${n} is ${w} x ${h}, but the first frame` +
                                       ` is ${w0} x ${h0}; every frame must be the same size.`,
    filmProgress: (i, n) => `Frame ${i} of ${n}`,
    filmNoEncoder: 'This browser cannot encode VP9 or VP8 video (WebCodecs); download a GIF.',
    filmFailed: 'The video encoder failed; no film was made.',
    filmMade: (n, name) => `${name}: ${n} frames.`,
    frontReveal: 'Reveal, and how to look',
    lookTitle: 'How to look',
    lookWall: 'Wall-eyed (the usual way): sit straight in front of the screen and look through' +
              ' it, as if at something far behind, until the two dots become three; hold the' +
              ' middle one and let your eyes drift down into the picture: a square stands out.',
    lookCross: 'Cross-eyed: tick the box below, then cross your eyes a little, as if at a' +
               ' finger held halfway to the screen, until the two dots become three.',
    lookCrossEyed: 'A practice picture for cross-eyed viewing',
    revealTitle: 'Reveal: what is hidden in a stereogram?',
    revealIntro: 'Drop a single-image stereogram here, or choose one (PNG, JPEG, GIF, BMP,' +
                 ' WebP): the page finds its depth, as tavrino-convert --reveal does.',
    revealZone: 'Stereogram',
    revealCross: 'Made for cross-eyed viewing',
    revealShaded: 'Shaded relief (else the depth map, white near)',
    revealPng: 'Download depth.png',
    revealBusy: (n) => `Looking for the depth in ${n}…`,
    revealMade: (w, h, far, near, ms) => `${w} x ${h}: the far plane repeats every` +
                                         ` ${far.toFixed(1)} px, the nearest points every` +
                                         ` ${near.toFixed(1)} px; found in ${Math.round(ms)} ms.`,
    noRepeat: (n) => `no repeat found in ${n}: it does not look like a single-image` +
                     ' stereogram, so no depth map was written',
    revealUnreadable: (n) => `${n}: the browser cannot read this picture.`,
    revealEmpty: (n) => `${n}: the file is empty (0 bytes).`,
    revealTooBig: (n, w, h) => `${n}: ${w} x ${h} is more than the page reveals (16 megapixels).`,
    trueTitle: 'True size on this screen',
    rulerMeasure: 'Measure the screen',
    rulerNone: 'The screen is not measured yet: measure it with a bank card.',
    rulerKept: (css, dev) => `The screen: ${css.toFixed(1)} CSS pixels an inch,` +
                             ` ${dev.toFixed(1)} of its own.`,
    rulerText: 'Hold a bank card (85.60 mm wide) to the screen, against the left edge of the' +
               ' ruler, and drag the ruler to its width. On a phone, turn it sideways.',
    rulerDpi: (w, css, dev) => `${w.toFixed(1)} px = 85.60 mm: ${css.toFixed(1)} CSS pixels an` +
                               ` inch, ${dev.toFixed(1)} of the screen's own.`,
    rulerDone: 'Done',
    trueEye: 'Eye separation (63mm, 2.5in)',
    trueDistance: 'Viewing distance (45cm, 18in)',
    trueOn: 'Repeat width and depth from these, for this screen at 1:1',
    trueMade: (far, near, repeat) => `The far plane repeats every ${far.toFixed(2)} px (drawn` +
                                     ` at ${repeat}), the nearest points every` +
                                     ` ${near.toFixed(2)} px.`,
    trueBadLength: 'Give the lengths with their unit: mm, cm or in.',
    studioModel: 'Model: a 3D model as the depth map (drag it to turn it; wheel or pinch' +
                 ' scales it)',
    modelChoose: 'OBJ, STL, PLY, .glb, or a .gltf with its .bin (tap to choose, or drop them' +
                 ' here together)',
    modelName: (n, t) => `${n}, ${t} triangles`,
    studioModelShown: 'the model below',
    studioYaw: 'Turn (yaw, degrees)',
    studioPitch: 'Tilt (pitch, degrees)',
    studioScale: 'Size (%)',
    studioModelSize: 'Map size, WIDTHxHEIGHT (up to 16 megapixels; else 1280x720)',
    studioFov: 'Perspective: the field of view in degrees, 1-150 (empty: none, seen from afar)',
    modelRefused: (n, why, file) => {
      const reason = {
        SCENE_TRUNCATED: 'the file ends before the model it announces is complete',
        SCENE_BAD_NUMBER: 'a coordinate is not a number or is infinite',
        SCENE_BAD_INDEX: 'a face names a vertex the file does not have',
        SCENE_TOO_MANY: 'the model has more than 10000000 triangles, the most that is drawn',
        SCENE_NO_TRIANGLES: 'the model has no triangle to draw',
        SCENE_OUTSIDE_FILE: `the model points at ${file}, a URL or a file outside its own` +
                            ' folder; only the files dropped with it are read',
        SCENE_MISSING_FILE: `the model needs ${file}, which was not dropped with it`,
        SCENE_NO_MEMORY: 'the model needs more memory than the browser gives the page' +
                         ' (tavrino-convert --model draws it)',
      }[why] || 'not a model that can be read (OBJ, STL, PLY, or glTF 2.0 as .gltf or .glb),' +
                ' or damaged';
      return `${n}: ${reason}; the Studio keeps the one it had.`;
    },
    filmTurn: 'Turn the model by (degrees over the film; 360: once round)',
    filmSwing: 'Swing: rock the model 30 degrees to either side and back',
    filmZoom: 'Zoom: bring the model nearer, from half its size',
    studioPlay: 'Play',
    studioStop: 'Stop',
  },
  ru: {
    add: 'Добавить картинки…',
    drop: 'или перетащите их на страницу',
    stereo: 'Скачать stereo.bmp',
    download: 'Скачать',
    files: 'Файлы папки',
    clear: 'Удалить мои файлы',
    clearSure: 'Удалить? Еще раз',
    again: 'Начать снова',
    ended: 'Tavrino завершена.',
    endedWith: (s) => `Tavrino завершена с кодом ${s}.`,
    unreadable: (n) => `${n}: браузер не может прочесть эту картинку; ничего не записано.`,
    tooBig: (n, w, h) => `${n}: ${w} x ${h} - больше, чем берет страница (50 мегапикселей);` +
                         ' ничего не записано.',
    tooLong: (n, w, h) => `${n}: ${w} x ${h} - сторона длиннее, чем читает программа` +
                          ' (32767 точек); ничего не записано.',
    kept: (bits) => `${bits}-битный BMP, без изменений`,
    greys: '256 оттенков серого (серый тон - глубина)',
    colours: (k) => `${k} цветов`,
    texNarrow: 'Узковат для BACKGROUND (128-256)',
    texWide: 'Широковат для BACKGROUND (128-256)',
    texOk: (w, h) => `Годится как BACKGROUND для карт глубины не больше ${w} x ${h}`,
    depthWide: 'широковат для карты глубины (не больше 896, рядом с BACKGROUND 128)',
    depthOk: (w, h) => `годится как карта глубины рядом с BACKGROUND шириной не больше ${w}` +
                       ` (и высотой не меньше ${h})`,
    crop: 'Обрезать до ширины 256 (BACKGROUND)',
    scaleTex: 'Уменьшить до ширины 256 (BACKGROUND)',
    scaleDepth: (w, h) => `Уменьшить до ${w} x ${h} (карта глубины)`,
    cropped: 'обрезан, цвета прежние',
    scaled: 'уменьшен, цвета прежние',
    keptBeside: (bits, had) => `${bits}-битный BMP, без изменений, под новым именем:` +
                               ` ${had} в папке остался прежним`,
    megabytes: (n) => `${n.replace('.', ',')} МБ`,
    storageFull: (name, size, used) =>
      `${name} (${size}) не сохранен: хранилище браузера для этой страницы заполнено, и` +
      ` после перезагрузки файл пропадет.${used ? ` Сейчас страница хранит там ${used}.` : ''}` +
      ' Скачайте нужные файлы и освободите место: "Удалить мои файлы" удаляет все' +
      ' сохраненные файлы; или освободите место на устройстве. Пока какой-то файл не' +
      ' сохранен, страница спросит, прежде чем закрыться.',
    notKept: (name, why) =>
      `${name} не сохранен в хранилище браузера (${why}), и после перезагрузки он пропадет.` +
      ' Скачайте его, чтобы не потерять. Пока какой-то файл не сохранен, страница спросит,' +
      ' прежде чем закрыться.',
    frontProgram: 'Tavrino 2.5, программа 1999 года',
    frontStudio: 'Сделать стереограмму (Студия)',
    openStudio: 'Открыть в Студии',
    empty: (n) => `${n}: файл пуст (0 байт); ничего не записано.`,
    depthColour: 'не карта глубины: цвета - не глубины (Студия возьмет ее как узор)',
    studioUnreadable: (n) => `${n}: браузер не может прочесть эту картинку; в Студии` +
                             ' осталась прежняя.',
    studioEmpty: (n) => `${n}: файл пуст (0 байт); в Студии осталась прежняя картинка.`,
    studioTooBig: (n, w, h) => `${n}: ${w} x ${h} - больше, чем берет страница (50` +
                               ' мегапикселей); в Студии осталась прежняя картинка.',
    depthScaled: (w0, h0, w, h) => `Карта глубины ${w0} x ${h0} уменьшена до ${w} x ${h},` +
                                   ' больше Студия не строит (16 мегапикселей).',
    textureScaled: (w0, h0, w, h) => `Узор ${w0} x ${h0} уменьшен до ${w} x ${h}; его ширину` +
                                     ' задает "Ширина повтора".',
    studioDotSize: 'Размер точки (1-8 точек)',
    studioFull: 'Во весь экран, 1:1',
    studioClose: 'Закрыть',
    studioLook: 'Как смотреть: смотрите сквозь экран, как вдаль, и дайте повторам слиться.' +
                ' Касание - выход; щипок или колесо - масштаб.',
    studioPick: 'Или выберите',
    studioPickNone: '(выбрать картинку)',
    studioAdded: 'Добавленные',
    studioFolder: 'Картинки папки',
    studioGallery: 'Готовые карты глубины и модели',
    gallery: { heart: 'Сердце', face: 'Лицо', torus: 'Тор', stairs: 'Лестница',
               pyramid: 'Пирамида', ripples: 'Круги на воде', flower: 'Цветок', word: 'Слово',
               knot: 'Узел (модель)', vase: 'Ваза (модель)' },
    galleryWord: 'Привет',
    studioText: 'Текст: слова как карта глубины',
    studioWords: 'Слова (можно в несколько строк)',
    studioFontSize: 'Размер шрифта в точках (пусто: слова заполняют карту)',
    studioBevel: 'Скос в точках: на сколько скруглены плечи букв (пусто: 60% полуширины ' +
                 'штриха)',
    studioTextName: (w, h) => `Текст, ${w} x ${h}`,
    studioTextEmpty: 'Введите слова: в Студии осталась прежняя карта.',
    studioTextFitsNot: 'Слова не помещаются на карту разборчиво: в Студии осталась прежняя карта.',
    studioPng: 'Скачать PNG',
    studioDepthPic: 'Карта глубины (белое близко, черное далеко)',
    studioTexture: 'Узор',
    studioChoose: 'коснитесь, чтобы выбрать, или перетащите сюда',
    studioNone: 'нет: случайные точки (коснитесь, чтобы выбрать, или перетащите сюда)',
    studioDots: 'Случайные точки вместо узора',
    studioSeed: 'Затравка точек',
    studioSeparation: 'Ширина повтора узора, 32-1024 (пусто: ширина узора, если она не' +
                      ' больше половины карты, иначе восьмая часть картинки)',
    studioMu: 'Глубина',
    studioOversample: 'Точность (подвыборка)',
    studioCross: 'Скрестив глаза',
    studioGuides: 'Точки-ориентиры',
    studioMade: (w, h, ms, n) => `${w} x ${h}, построено за ${Math.round(ms)} мс (${n} потоков).`,
    texNarrowFine: 'Узор должен быть шириной не меньше 32 точек.',
    texWideFine: 'Узор должен быть шириной не больше 1024 точек.',
    tooWideFine: 'Карта глубины вместе с узором шире 16384 точек.',
    tooTallFine: 'Карта глубины выше 16384 точек.',
    studioRefused: 'Такую картинку построить нельзя.',
    film: 'Фильм',
    filmFrames: 'Кадры глубины (несколько картинок, по порядку имен)',
    filmFramesNone: 'нет: в каждом кадре карта глубины выше (коснитесь, чтобы выбрать)',
    filmFramesGiven: (n, first, last) => `${n} кадров, с ${first} по ${last}`,
    filmCount: 'Кадров (1-10000)',
    filmFps: 'Кадров в секунду (1-120)',
    filmFresh: 'Новые случайные точки в каждом кадре, чтобы фигуры не было видно в стоп-кадре',
    filmScroll: 'Прокрутить карту глубины (слова) справа налево, один раз по кругу',
    filmWebm: 'Скачать WebM',
    filmGif: 'Скачать GIF',
    filmNoDepth: 'Сначала выберите карту глубины.',
    filmUnreadable: (i, n) => `Кадр ${i}: ${n}: браузер не может прочесть эту картинку.`,
    filmSizes: (i, n, w, h, w0, h0) => `Кадр ${i}: ${n} размером ${w} x ${h}, а первый кадр` +
                                       ` ${w0} x ${h0}; все кадры должны быть одного размера.`,
    filmProgress: (i, n) => `Кадр ${i} из ${n}`,
    filmNoEncoder: 'Этот браузер не умеет кодировать видео VP9 или VP8 (WebCodecs); скачайте GIF.',
    filmFailed: 'Кодировщик видео дал сбой; фильм не записан.',
    filmMade: (n, name) => `${name}: ${n} кадров.`,
    frontReveal: 'Что внутри, и как смотреть',
    lookTitle: 'Как смотреть',
    lookWall: 'Параллельно (обычный способ): сядьте прямо перед экраном и смотрите сквозь' +
              ' него, как на далекий предмет, пока две точки не станут тремя; удерживайте' +
              ' среднюю и опустите взгляд на картинку: проступит квадрат.',
    lookCross: 'Скрестив глаза: отметьте флажок ниже и слегка скрестите глаза, как будто' +
               ' смотрите на палец на полпути к экрану, пока две точки не станут тремя.',
    lookCrossEyed: 'Картинка для упражнения скрестив глаза',
    revealTitle: 'Что спрятано в стереограмме?',
    revealIntro: 'Перетащите сюда стереограмму или выберите ее (PNG, JPEG, GIF, BMP, WebP):' +
                 ' страница найдет ее глубину, как tavrino-convert --reveal.',
    revealZone: 'Стереограмма',
    revealCross: 'Сделана для просмотра скрестив глаза',
    revealShaded: 'Рельеф с тенями (иначе карта глубины, белое близко)',
    revealPng: 'Скачать depth.png',
    revealBusy: (n) => `Ищем глубину в ${n}…`,
    revealMade: (w, h, far, near, ms) => `${w} x ${h}: дальняя плоскость повторяется через` +
                                         ` ${far.toFixed(1).replace('.', ',')} точки, ближние` +
                                         ` точки через ${near.toFixed(1).replace('.', ',')};` +
                                         ` найдено за ${Math.round(ms)} мс.`,
    noRepeat: (n) => `в ${n} не найдено повтора: это не похоже на стереограмму, поэтому` +
                     ' карта глубины не записана',
    revealUnreadable: (n) => `${n}: браузер не может прочесть эту картинку.`,
    revealEmpty: (n) => `${n}: файл пуст (0 байт).`,
    revealTooBig: (n, w, h) => `${n}: ${w} x ${h} - больше, чем страница раскрывает` +
                               ' (16 мегапикселей).',
    trueTitle: 'Истинный размер на этом экране',
    rulerMeasure: 'Измерить экран',
    rulerNone: 'Экран еще не измерен: измерьте его банковской картой.',
    rulerKept: (css, dev) => `Экран: ${css.toFixed(1).replace('.', ',')} CSS-точек на дюйм,` +
                             ` ${dev.toFixed(1).replace('.', ',')} собственных.`,
    rulerText: 'Приложите банковскую карту (ширина 85,60 мм) к экрану у левого края линейки' +
               ' и растяните линейку до ее ширины. Телефон поверните боком.',
    rulerDpi: (w, css, dev) => `${w.toFixed(1).replace('.', ',')} точки = 85,60 мм:` +
                               ` ${css.toFixed(1).replace('.', ',')} CSS-точек на дюйм,` +
                               ` ${dev.toFixed(1).replace('.', ',')} собственных точек экрана.`,
    rulerDone: 'Готово',
    trueEye: 'Расстояние между глазами (63mm, 2.5in)',
    trueDistance: 'Расстояние до экрана (45cm, 18in)',
    trueOn: 'Ширина повтора и глубина по ним, для этого экрана в масштабе 1:1',
    trueMade: (far, near, repeat) => `Дальняя плоскость повторяется через` +
                                     ` ${far.toFixed(2).replace('.', ',')} точки (построено` +
                                     ` ${repeat}), ближние точки через` +
                                     ` ${near.toFixed(2).replace('.', ',')}.`,
    trueBadLength: 'Укажите длины с единицей: mm, cm или in.',
    studioModel: 'Модель: трехмерная модель как карта глубины (перетаскивание поворачивает,' +
                 ' колесико или два пальца меняют размер)',
    modelChoose: 'OBJ, STL, PLY, .glb или .gltf с его .bin (коснитесь, чтобы выбрать, или' +
                 ' перетащите их сюда вместе)',
    modelName: (n, t) => `${n}, треугольников: ${t}`,
    studioModelShown: 'модель ниже',
    studioYaw: 'Поворот (градусы)',
    studioPitch: 'Наклон (градусы)',
    studioScale: 'Размер (%)',
    studioModelSize: 'Размер карты, ШИРИНАxВЫСОТА (до 16 мегапикселей; иначе 1280x720)',
    studioFov: 'Перспектива: угол зрения в градусах, 1-150 (пусто: без перспективы, издалека)',
    modelRefused: (n, why, file) => {
      const reason = {
        SCENE_TRUNCATED: 'файл кончается раньше, чем объявленная в нем модель',
        SCENE_BAD_NUMBER: 'координата - не число или бесконечность',
        SCENE_BAD_INDEX: 'грань ссылается на вершину, которой нет в файле',
        SCENE_TOO_MANY: 'в модели больше 10000000 треугольников, больше, чем рисуется',
        SCENE_NO_TRIANGLES: 'в модели нет ни одного треугольника',
        SCENE_OUTSIDE_FILE: `модель ссылается на ${file} - URL или файл вне своей папки;` +
                            ' читаются только файлы, выбранные вместе с ней',
        SCENE_MISSING_FILE: `модели нужен ${file}, но он не выбран вместе с ней`,
        SCENE_NO_MEMORY: 'модели нужно больше памяти, чем браузер дает странице' +
                         ' (ее нарисует tavrino-convert --model)',
      }[why] || 'это не модель, которую можно прочесть (OBJ, STL, PLY или glTF 2.0 как .gltf' +
                ' или .glb), или файл поврежден';
      return `${n}: ${reason}; в Студии осталась прежняя.`;
    },
    filmTurn: 'Повернуть модель на (градусов за фильм; 360 - один оборот)',
    filmSwing: 'Качание: модель качается на 30 градусов в обе стороны',
    filmZoom: 'Приближение: модель приближается от половины размера',
    studioPlay: 'Пуск',
    studioStop: 'Стоп',
  },
};

export const words = WORDS[lang];

const FOLD_KEY = 'tavrino.guide'; // 'folded' or 'open', in the browser's storage

function stored(key) {
  try { return localStorage.getItem(key); } catch (e) { return null; }
}

function store(key, value) {
  try { localStorage.setItem(key, value); } catch (e) { /* private mode: not kept */ }
}

// fillGuide: the panel's text into the details element, folded as it was
// left last time.
export function fillGuide(details) {
  const g = GUIDE[lang];
  document.documentElement.lang = lang;
  const summary = document.createElement('summary');
  summary.textContent = g.title;
  details.appendChild(summary);
  for (const part of g.body) {
    let el;
    if (Array.isArray(part)) {
      el = document.createElement('ul');
      for (const item of part) {
        const li = document.createElement('li');
        li.innerHTML = item; // the page's own constant text
        el.appendChild(li);
      }
    } else {
      el = document.createElement('p');
      el.innerHTML = part;
    }
    details.appendChild(el);
  }
  const dl = document.createElement('dl');
  for (const [ru, meaning] of LABELS[g.labels]) {
    const dt = document.createElement('dt');
    dt.textContent = ru;
    dt.lang = 'ru';
    const dd = document.createElement('dd');
    dd.textContent = meaning;
    dl.append(dt, dd);
  }
  details.appendChild(dl);
  details.open = stored(FOLD_KEY) !== 'folded';
  details.addEventListener('toggle', () => store(FOLD_KEY, details.open ? 'open' : 'folded'));
}
