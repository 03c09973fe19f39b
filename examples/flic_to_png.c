/* SPDX-License-Identifier: MIT */
/* flic_to_png: every frame of one pass of an FLI, FLC or FLX animation as
 * an RGB PNG file. An example of libtrelk's FLIC reading with libpng:
 *
 *     cc flic_to_png.c $(pkg-config --cflags --libs trelk libpng) -o flic_to_png
 *     ./flic_to_png anim.flc frames/        (writes frames/frame0001.png ...)
 *
 * The folder must exist. Deep-colour files come out as they are shown. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <trelk/trelk.h>

/* Writes `rgb`, width x height x 3 bytes, to `path`; 0 on success. */
static int write_png(const char* path, const uint8_t* rgb, int32_t width, int32_t height) {
    png_structp png = NULL;
    png_infop info = NULL;
    FILE* file = fopen(path, "wb");
    int32_t y;
    if (file == NULL) return -1;
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (png != NULL) info = png_create_info_struct(png);
    if (info == NULL || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (y = 0; y < height; ++y) png_write_row(png, rgb + (size_t)y * (size_t)width * 3);
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
    trelk_flic* flic = NULL;
    trelk_flic_info info;
    uint8_t* rgb = NULL;
    size_t rgb_bytes;
    char path[4096];
    int32_t frame;
    int status;
    if (argc != 3) {
        fprintf(stderr, "usage: flic_to_png IN.flc OUT_FOLDER\n");
        return 2;
    }
    status = trelk_flic_open_path(argv[1], &flic);
    if (status == TRELK_OK) status = trelk_flic_get_info(flic, &info);
    if (status != TRELK_OK) {
        fprintf(stderr, "flic_to_png: %s: %s\n", argv[1], trelk_status_text(status));
        trelk_flic_close(flic);
        return 1;
    }
    rgb_bytes = (size_t)info.width * (size_t)info.height * 3;
    rgb = malloc(rgb_bytes);
    if (rgb == NULL) {
        fprintf(stderr, "flic_to_png: out of memory\n");
        trelk_flic_close(flic);
        return 1;
    }
    for (frame = 0; frame < info.frame_count; ++frame) {
        /* In play order the first pass gives its frames one after another. */
        status = trelk_flic_next(flic);
        if (status >= 0) status = trelk_flic_rgb(flic, rgb, rgb_bytes, 3);
        if (status < 0) {
            fprintf(stderr, "flic_to_png: %s: frame %d: %s\n", argv[1], (int)frame + 1,
                    trelk_status_text(status));
            break;
        }
        snprintf(path, sizeof path, "%s/frame%04d.png", argv[2], (int)frame + 1);
        if (write_png(path, rgb, info.width, info.height) != 0) {
            fprintf(stderr, "flic_to_png: %s: cannot write\n", path);
            status = -1;
            break;
        }
    }
    free(rgb);
    trelk_flic_close(flic);
    if (status < 0) return 1;
    printf("%s: %d frames of %d x %d\n", argv[2], (int)info.frame_count, (int)info.width, (int)info.height);
    return 0;
}
