// What tells the batch tool's two programs apart. tavrino-convert reads
// palette BMP files alone and links no codec library, which would cost a
// classic conversion a third of its time to load; it hands every other job
// to tavrino-convert-full, which reads every kind of picture and runs the
// fine mode. Both share convert_main.cpp; each defines these.
#pragma once

#include "convert/fine_convert.h"
#include "convert/reveal_convert.h"
#include "convert/views_convert.h"
#include "pictures/bmp.h"
#include "scene/import.h"

// convert_reader: how the classic mode reads its two pictures (SynthJob::reader).
PictureRead convert_reader(const char *name, Picture *k, const Picture *background);
// convert_refused: after a classic conversion failed, before anything was
// written: when a picture was of a kind the reader left to the full tool,
// the plain tool runs the full one in its place, with the same command line
// argv. Returns when there is nothing to hand over or it could not be run.
void convert_refused(char **argv);
// convert_fine: runs the fine job (the plain tool: the full one in its
// place, with argv); the exit status.
int convert_fine(const FineJob &job, char **argv);
// convert_reveal: runs the reveal (the plain tool: the full one in its place,
// with argv); the exit status.
int convert_reveal(const RevealJob &job, char **argv);
// convert_views: runs the view job (the plain tool: the full one in its
// place, with argv); the exit status.
int convert_views(const ViewJob &job, char **argv);
// convert_model: reads a --model file's bytes (mesh_read_model) in the tool
// that holds the model readers, tavrino-convert-scene; the others never see a
// model job, and refuse one.
int convert_model(const std::string &name, const uint8_t *data, size_t size,
                  const SceneFiles &files, Mesh *out);
