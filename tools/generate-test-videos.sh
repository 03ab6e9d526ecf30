#!/usr/bin/env bash
# Makes the video clips of the tests (tests/video/clips/) and of the demo (game/Data/Videos/)
# from ffmpeg's own sources (lavfi testsrc, color, geq, sine), nothing copied from elsewhere.
# The outputs are committed; run this by hand only to remake them. It needs Debian's ffmpeg
# (its libvpx, libtheora and libvorbis encoders), which the build does not install:
#
#     apt-get install --no-install-recommends ffmpeg
#
# Test clips: 64x48 pixels, 24 frames per second, 32 frames (about 1.33 s).
#   vp8.webm, vp9.webm                  VP8 / VP9, testsrc, no sound
#   vp8_vorbis.webm, vp9_vorbis.webm    the same with a Vorbis track (a 440 Hz sine)
#   vp8_alpha.webm                      alpha video, 128x48: colour on the left half, the opacity
#                                       as luma on the right half (a left-to-right ramp from 16
#                                       to 235 after 16 columns of luma 0, fully transparent)
#   theora_vorbis.ogv                   Theora + Vorbis
#   vorbis_only.webm                    a WebM whose only track is Vorbis (must be refused)
#   two_theora.ogv                      colors.ogv's stream followed by theora_vorbis.ogv's video
#   gradient_420.webm, gradient_422.webm, gradient_444.webm, gradient_422.ogv, gradient_444.ogv
#                                       4 frames of a smooth colour gradient in each chroma
#                                       layout (VP9 and Theora), see below
#   colors.webm (VP8), colors.ogv       frame N is one solid colour that encodes N:
#                                         R = 85 * (N mod 4)
#                                         G = 85 * (floor(N / 4) mod 4)
#                                         B = 85 * (floor(N / 16) mod 4)
#                                       levels 0, 85, 170, 255 lie 85 apart, far beyond the
#                                       coding error; 32 frames use 32 distinct colours.
#                                       colors.webm has only key frames and a cluster at
#                                       frames 0, 8, 16 and 24.
# Demo clips:
#   game/Data/Videos/Window.webm        96x64 VP8, 48 frames: a lit window whose light flickers
#                                       (loops on a sprite)
#   game/Data/Videos/WindowHum.ogg      its Vorbis soundtrack, a low hum with a tremolo, 2 s
#   game/Data/Videos/Glow.webm          alpha video, 2 x 96x96: a pulsing orange glow whose
#                                       opacity falls off from the centre, over the scene
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
clips="$root/tests/video/clips"
videos="$root/game/Data/Videos"
mkdir -p "$clips" "$videos"

if ! command -v ffmpeg >/dev/null; then
  echo "ffmpeg is missing: apt-get install --no-install-recommends ffmpeg" >&2
  exit 1
fi

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# -bitexact and no metadata so that a re-run gives the same bytes where the encoder allows it.
common=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)

size=64x48
frames=32
src="testsrc=size=$size:rate=24:duration=2"
tone="sine=frequency=440:sample_rate=22050:duration=1.34"
vp8=(-c:v libvpx -b:v 200k -crf 10 -qmin 4 -qmax 30 -auto-alt-ref 0 -pix_fmt yuv420p)
vp9=(-c:v libvpx-vp9 -b:v 200k -crf 20 -row-mt 0 -pix_fmt yuv420p)
vorbis=(-c:a libvorbis -q:a 0 -ac 1)
theora=(-c:v libtheora -q:v 8 -pix_fmt yuv420p)

ff -f lavfi -i "$src" -frames:v $frames "${vp8[@]}" "${common[@]}" "$clips/vp8.webm"
ff -f lavfi -i "$src" -frames:v $frames "${vp9[@]}" "${common[@]}" "$clips/vp9.webm"
ff -f lavfi -i "$src" -f lavfi -i "$tone" -frames:v $frames "${vp8[@]}" "${vorbis[@]}" \
  -shortest "${common[@]}" "$clips/vp8_vorbis.webm"
ff -f lavfi -i "$src" -f lavfi -i "$tone" -frames:v $frames "${vp9[@]}" "${vorbis[@]}" \
  -shortest "${common[@]}" "$clips/vp9_vorbis.webm"
ff -f lavfi -i "$tone" "${vorbis[@]}" "${common[@]}" "$clips/vorbis_only.webm"
ff -f lavfi -i "$src" -f lavfi -i "$tone" -frames:v $frames "${theora[@]}" "${vorbis[@]}" \
  -shortest "${common[@]}" "$clips/theora_vorbis.ogv"

# Alpha: colour half from testsrc, opacity half a horizontal luma ramp (studio range 16..235)
# after 16 columns of luma 0, far enough below 16 that coding noise keeps them transparent.
ff -f lavfi -i "$src" -f lavfi -i "color=black:size=$size:rate=24:duration=2" \
  -filter_complex "[1:v]format=yuv420p,geq=lum='if(lt(X\,16)\,0\,clip(16+(X-16)*220/47\,16\,235))':cb=128:cr=128[a];[0:v]format=yuv420p[c];[c][a]hstack=inputs=2[v]" \
  -map "[v]" -frames:v $frames "${vp8[@]}" "${common[@]}" "$clips/vp8_alpha.webm"

colour="color=black:size=$size:rate=24:duration=2,format=gbrp,geq=r='85*mod(N\,4)':g='85*mod(floor(N/4)\,4)':b='85*mod(floor(N/16)\,4)',format=yuv420p"
# Every frame a key frame and a new cluster every 300 ms (frames 0, 8, 16, 24), so that a seek
# lands on a whole picture.
ff -f lavfi -i "$colour" -frames:v $frames "${vp8[@]}" -g 1 -cluster_time_limit 300 "${common[@]}" \
  "$clips/colors.webm"
ff -f lavfi -i "$colour" -frames:v $frames "${theora[@]}" "${common[@]}" "$clips/colors.ogv"
# Two Theora streams (the colour clip first, then testsrc): only the first one is played.
ff -i "$clips/colors.ogv" -i "$clips/theora_vorbis.ogv" -map 0:v -map 1:v -c copy "${common[@]}" \
  "$clips/two_theora.ogv"

# Chroma layouts: a smooth colour gradient (red rising and blue falling from left to right, green
# rising from top to bottom, shifting a little each frame), 4 frames, as VP9 4:2:0, 4:2:2 and 4:4:4
# and as Theora 4:2:2 and 4:4:4. Smooth, so that filtered and unfiltered chroma agree closely, and
# varying along both axes, so that a plane read at the wrong size shows other colours.
gradient="color=black:size=$size:rate=24:duration=1,format=gbrp,geq=r='4*X+2*N':g='5*Y':b='255-4*X'"
for layout in 420 422 444; do
  ff -f lavfi -i "$gradient" -frames:v 4 -c:v libvpx-vp9 -b:v 200k -crf 20 -row-mt 0 -pix_fmt "yuv${layout}p" \
    "${common[@]}" "$clips/gradient_$layout.webm"
done
for layout in 422 444; do
  ff -f lavfi -i "$gradient" -frames:v 4 -c:v libtheora -q:v 8 -pix_fmt "yuv${layout}p" "${common[@]}" \
    "$clips/gradient_$layout.ogv"
done

# Demo: a warm window whose brightness flickers frame by frame (a fixed pseudo-random sequence
# from sin), framed by dark mullions.
window="color=black:size=96x64:rate=24:duration=2,format=gbrp,geq=\
r='if(lt(mod(X\,48)\,4)+lt(mod(Y\,32)\,4)+gt(X\,91)+gt(Y\,59)\,40\,(200+50*sin(N*2.7)*sin(N*1.3))*(1-0.3*Y/64))':\
g='if(lt(mod(X\,48)\,4)+lt(mod(Y\,32)\,4)+gt(X\,91)+gt(Y\,59)\,30\,(140+40*sin(N*2.7)*sin(N*1.3))*(1-0.3*Y/64))':\
b='if(lt(mod(X\,48)\,4)+lt(mod(Y\,32)\,4)+gt(X\,91)+gt(Y\,59)\,30\,60+20*sin(N*1.9))',format=yuv420p"
ff -f lavfi -i "$window" -frames:v 48 "${vp8[@]}" "${common[@]}" "$videos/Window.webm"
ff -f lavfi -i "aevalsrc='0.3*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*3*t))':s=22050:d=2" \
  "${vorbis[@]}" "${common[@]}" "$videos/WindowHum.ogg"

# Glow: colour half orange, pulsing; opacity half a radial falloff whose radius pulses.
glowc="color=black:size=96x96:rate=24:duration=2,format=gbrp,geq=r='255':g='150+60*sin(N*PI/12)':b='40',format=yuv420p"
glowa="color=black:size=96x96:rate=24:duration=2,format=gray,geq=lum='16+219*clip(1-hypot(X-48\,Y-48)/(30+10*sin(N*PI/12))\,0\,1)',format=yuv420p"
ff -f lavfi -i "$glowc" -f lavfi -i "$glowa" -filter_complex "[0:v][1:v]hstack=inputs=2[v]" \
  -map "[v]" -frames:v 48 "${vp8[@]}" "${common[@]}" "$videos/Glow.webm"

du -ch "$clips"/* "$videos"/* | tail -1
