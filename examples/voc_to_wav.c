/* SPDX-License-Identifier: MIT */
/* voc_to_wav: a Creative Voice File's sound as the trelk player makes it,
 * written as a 16-bit stereo WAV file. An example of libtrelk's voice API:
 *
 *     cc voc_to_wav.c $(pkg-config --cflags --libs trelk) -o voc_to_wav
 *     ./voc_to_wav voice.voc voice.wav [RATE]
 *
 * An endless repeat is played once, so that the file ends. */
#include <stdio.h>
#include <stdlib.h>
#include <trelk/trelk.h>

/* Streams a voice's sound to disk behind a header that can only be filled in afterwards. The frame
   count is known once the render ends, so main first writes 44 zero bytes, then the sound block by
   block, and last seeks back to put the finished header over them. The put helpers store numbers
   low byte first whatever the host's byte order, for the header and the samples alike. */
enum { FRAMES_PER_CALL = 4096, WAV_HEADER_BYTES = 44 };

static void put_u16(unsigned char* at, unsigned value) {
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)(value >> 8);
}

static void put_u32(unsigned char* at, unsigned long value) {
    put_u16(at, (unsigned)(value & 0xFFFF));
    put_u16(at + 2, (unsigned)(value >> 16));
}

/* The RIFF header of `frames` stereo 16-bit frames at `rate`. */
static void wav_header(unsigned char* header, unsigned long rate, unsigned long frames) {
    /* A frame is two 16-bit samples, 4 bytes: 1000 frames give 4000 data bytes and a RIFF size of
       4036, which leaves out the 8 bytes of the tag and the size itself. */
    const unsigned long data_bytes = frames * 4;
    header[0] = 'R', header[1] = 'I', header[2] = 'F', header[3] = 'F';
    put_u32(header + 4, 36 + data_bytes);
    header[8] = 'W', header[9] = 'A', header[10] = 'V', header[11] = 'E';
    header[12] = 'f', header[13] = 'm', header[14] = 't', header[15] = ' ';
    put_u32(header + 16, 16);
    put_u16(header + 20, 1); /* PCM */
    put_u16(header + 22, 2);
    put_u32(header + 24, rate);
    put_u32(header + 28, rate * 4);
    put_u16(header + 32, 4);
    put_u16(header + 34, 16);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put_u32(header + 40, data_bytes);
}

int main(int argc, char** argv) {
    static int16_t frames[2 * FRAMES_PER_CALL];
    unsigned char header[WAV_HEADER_BYTES] = {0};
    unsigned char bytes[4 * FRAMES_PER_CALL];
    unsigned long written = 0;
    trelk_voc* voc = NULL;
    FILE* out;
    long rate = 44100;
    int32_t got;
    int status;
    /* The rate is parsed inside the test, only when a fourth argument exists; otherwise 44100
       stands. Text without a leading number parses as 0 and gets the usage message. */
    if (argc < 3 || argc > 4 || (argc == 4 && (rate = strtol(argv[3], NULL, 10)) <= 0)) {
        fprintf(stderr, "usage: voc_to_wav IN.voc OUT.wav [RATE]\n");
        return 2;
    }
    status = trelk_voc_open_path(argv[1], &voc);
    if (status == TRELK_OK)
        status =
            trelk_voc_render_begin(voc, (int32_t)rate, TRELK_CARD_NONE, TRELK_VOC_AS_PLAYER | TRELK_VOC_ONCE);
    if (status != TRELK_OK) {
        fprintf(stderr, "voc_to_wav: %s: %s\n", argv[1], trelk_status_text(status));
        trelk_voc_close(voc);
        return 1;
    }
    out = fopen(argv[2], "wb");
    if (out == NULL || fwrite(header, 1, sizeof header, out) != sizeof header) {
        fprintf(stderr, "voc_to_wav: %s: cannot write\n", argv[2]);
        trelk_voc_close(voc);
        return 1;
    }
    while ((got = trelk_voc_render(voc, frames, FRAMES_PER_CALL, NULL, 0, NULL)) > 0) {
        int32_t i;
        /* One sample, two bytes: -2 becomes 0xFFFE and is stored as FE FF. */
        for (i = 0; i < 2 * got; ++i) put_u16(bytes + 2 * i, (unsigned)(uint16_t)frames[i]);
        if (fwrite(bytes, 4, (size_t)got, out) != (size_t)got) break;
        written += (unsigned long)got;
    }
    trelk_voc_close(voc);
    wav_header(header, (unsigned long)rate, written);
    /* How the loop ended shows in got: 0 is the end of the sound, negative a render error,
       positive a short write that broke out. */
    if (got != 0 || fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header ||
        fclose(out) != 0) {
        fprintf(stderr, "voc_to_wav: %s: %s\n", argv[got < 0 ? 1 : 2],
                got < 0 ? trelk_status_text(got) : "cannot write");
        return 1;
    }
    printf("%s: %lu frames at %ld Hz\n", argv[2], written, rate);
    return 0;
}
