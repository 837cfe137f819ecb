# The decoding process's codecs: the target `tuxelan_codecs`.
#
# The decoding process (tuxelan-decoder) decodes clips and sounds with FFmpeg's
# libraries. Debian's builds of them are made for every purpose and link some sixty
# other libraries (encoders, network protocols, subtitle, image and crypto libraries);
# loading them costs each decoding process about 20 MB of resident memory, for code the
# course never runs. So when FFmpeg's source is at hand (scripts/ffmpeg-source fetches
# the very source Debian builds libavcodec-dev from), it is built here as static
# libraries with only the decoders for AVI and WAV files, and linked into the decoding
# process alone. That also leaves what a disc's files can reach to these decoders and
# two demuxers.
#
# Without the source, the decoding process links the system's libraries, and CMake warns.
# TUXELAN_CODECS_DEBIAN_VERSION is the version of Debian's source package the codecs
# are built from (empty without it), for the package's Built-Using.

set(TUXELAN_FFMPEG_SOURCE "" CACHE PATH
  "FFmpeg's source, to build the decoding process's codecs from (default: third_party/ffmpeg when it is there)")
if(NOT TUXELAN_FFMPEG_SOURCE AND EXISTS ${PROJECT_SOURCE_DIR}/third_party/ffmpeg/configure)
  set(TUXELAN_FFMPEG_SOURCE ${PROJECT_SOURCE_DIR}/third_party/ffmpeg)
endif()

# What the course's discs hold, and what discs of their time held: the video codecs of
# AVI files and the sound codecs of AVI and WAV files.
set(TUXELAN_VIDEO_DECODERS
  cinepak msvideo1 msrle rawvideo mjpeg indeo2 indeo3 indeo4 indeo5
  msmpeg4v1 msmpeg4v2 msmpeg4v3 mpeg4 h263 h264 wmv1 wmv2 wmv3 vc1
  huffyuv ffvhuff mpeg1video mpeg2video zmbv tscc aasc ulti truemotion1 truemotion2
  vp3 dvvideo ffv1 cljr)
set(TUXELAN_AUDIO_DECODERS
  pcm_u8 pcm_s8 pcm_s16le pcm_s24le pcm_s32le pcm_f32le pcm_f64le pcm_alaw pcm_mulaw
  adpcm_ima_wav adpcm_ms adpcm_yamaha adpcm_g726 adpcm_g726le gsm gsm_ms
  mp1 mp2 mp3 mp1float mp2float mp3float truespeech wmav1 wmav2)
set(TUXELAN_PARSERS mpeg4video h264 mpegvideo mpegaudio mjpeg h263 vc1 gsm)

add_library(tuxelan_codecs INTERFACE)

set(TUXELAN_CODECS_DEBIAN_VERSION "")
if(NOT TUXELAN_FFMPEG_SOURCE)
  message(WARNING "FFmpeg's source is not in third_party/ffmpeg: the decoding process links the "
                  "system's FFmpeg libraries, which cost each of them about 20 MB more memory. "
                  "scripts/ffmpeg-source fetches the source (or set TUXELAN_FFMPEG_SOURCE).")
  target_link_libraries(tuxelan_codecs INTERFACE PkgConfig::FFMPEG)
  return()
endif()

# The headers the program compiles against are the system's: the two must be one
# version of the libraries' interface.
file(STRINGS ${TUXELAN_FFMPEG_SOURCE}/libavcodec/version_major.h source_major
     REGEX "^#define LIBAVCODEC_VERSION_MAJOR")
string(REGEX MATCH "[0-9]+" source_major "${source_major}")
string(REGEX MATCH "^[0-9]+" system_major "${FFMPEG_libavcodec_VERSION}")
if(NOT source_major STREQUAL system_major)
  message(FATAL_ERROR "FFmpeg's source in ${TUXELAN_FFMPEG_SOURCE} is libavcodec ${source_major}, "
                      "the system's headers are libavcodec ${system_major}: run scripts/ffmpeg-source")
endif()
message(STATUS "The decoding process's codecs are built from ${TUXELAN_FFMPEG_SOURCE}")

# The source's version: Debian's, which scripts/ffmpeg-source writes beside the source it
# fetched, else FFmpeg's own. A new one configures again (the notice below names it) and
# builds the codecs afresh, and the decoding process is linked again with them.
set(source_stamp ${TUXELAN_FFMPEG_SOURCE}/.debian-version)
if(EXISTS ${source_stamp})
  file(STRINGS ${source_stamp} TUXELAN_CODECS_DEBIAN_VERSION LIMIT_COUNT 1)
else()
  set(source_stamp ${TUXELAN_FFMPEG_SOURCE}/RELEASE)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source_stamp})

list(JOIN TUXELAN_VIDEO_DECODERS "," video_decoders)
list(JOIN TUXELAN_AUDIO_DECODERS "," audio_decoders)
list(JOIN TUXELAN_PARSERS "," parsers)
include(ExternalProject)
include(ProcessorCount)
ProcessorCount(jobs)
if(jobs EQUAL 0)
  set(jobs 2)
endif()
set(prefix ${CMAKE_CURRENT_BINARY_DIR}/codecs)
set(libraries avformat avcodec swscale swresample avutil)
set(archives)
foreach(library ${libraries})
  list(APPEND archives ${prefix}/lib/lib${library}.a)
endforeach()
# Built without the sanitizers, like the system libraries it stands for.
ExternalProject_Add(codecs_build
  SOURCE_DIR ${TUXELAN_FFMPEG_SOURCE}
  PREFIX ${CMAKE_CURRENT_BINARY_DIR}/codecs-build
  INSTALL_DIR ${prefix}
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --prefix=<INSTALL_DIR>
    --enable-static --disable-shared --enable-pic
    --disable-programs --disable-doc --disable-debug --disable-network --disable-autodetect
    --disable-everything --disable-avdevice --disable-avfilter --disable-postproc
    --enable-swscale --enable-swresample --enable-zlib
    --enable-demuxer=avi,wav
    --enable-decoder=${video_decoders},${audio_decoders}
    --enable-parser=${parsers}
    "--extra-cflags=-fstack-protector-strong -D_FORTIFY_SOURCE=2"
  # Installed by the build step, which names the archives it writes: what links them
  # is linked again whenever they change.
  BUILD_COMMAND make -j${jobs} install
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${archives}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
# Files unpacked from a new source keep the archive's times, which can be older than the
# objects built from the last one: so the build directory and the archives go first.
ExternalProject_Add_Step(codecs_build fresh
  COMMAND ${CMAKE_COMMAND} -E rm -rf <BINARY_DIR> ${archives}
  COMMAND ${CMAKE_COMMAND} -E make_directory <BINARY_DIR>
  DEPENDEES patch DEPENDERS configure
  DEPENDS ${source_stamp}
  COMMENT "Building the decoding process's codecs afresh from FFmpeg's source")

file(MAKE_DIRECTORY ${prefix}/include)
add_dependencies(tuxelan_codecs codecs_build)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(tuxelan_codecs INTERFACE ${archives} ZLIB::ZLIB Threads::Threads m atomic)
target_link_options(tuxelan_codecs INTERFACE "LINKER:--exclude-libs,ALL")

# The codecs are FFmpeg's, under the GNU LGPL 2.1 or later: its licence, and which
# source they were built from and how, go with the program.
include(GNUInstallDirs)
set(source_version "")
if(TUXELAN_CODECS_DEBIAN_VERSION)
  set(source_version " (Debian's source package ffmpeg ${TUXELAN_CODECS_DEBIAN_VERSION})")
endif()
file(STRINGS ${TUXELAN_FFMPEG_SOURCE}/RELEASE ffmpeg_release LIMIT_COUNT 1)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/codecs-notice.txt CONTENT [[
Tuxelan's decoding process (tuxelan-decoder), which decodes the course's clips and
sounds, contains FFmpeg's libavformat, libavcodec, libavutil, libswscale and
libswresample, version @ffmpeg_release@@source_version@, built as static libraries
with only the decoders of AVI and WAV files. FFmpeg is free
software under the GNU Lesser General Public License 2.1 or later (COPYING.LGPLv2.1
here); its source is FFmpeg's release and Debian's source package. Tuxelan's source,
with the script that fetches FFmpeg's source (scripts/ffmpeg-source) and the build
that configures it (cmake/codecs.cmake), lets the decoding process be built again
with another copy of these libraries.

Decoders: @video_decoders@,@audio_decoders@
Demuxers: avi,wav
]] @ONLY)
install(FILES ${TUXELAN_FFMPEG_SOURCE}/COPYING.LGPLv2.1 ${CMAKE_CURRENT_BINARY_DIR}/codecs-notice.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/ffmpeg)
