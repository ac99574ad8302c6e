#!/bin/sh
# Media buffers and samples handed to the platform must be the platform's own objects: no
# class of the product derives from them. Only the portable layer, which is that platform on
# the portable target, implements them.
#   check_platform_objects.sh SOURCE_ROOT
set -u
root=$1
interfaces='IMFMediaBuffer|IMF2DBuffer|IMF2DBuffer2|IMFSample|IMFTrackedSample'
# A base list that names one of them: "class X ... : public IMFSample" or ", public IMF2DBuffer2".
offenders=$(grep -rnE "(:|,)[[:space:]]*(public|protected|private|virtual)?[[:space:]]*($interfaces)([[:space:]]*[,{]|[[:space:]]*$)" \
    --include='*.h' --include='*.cpp' \
    "$root/channel" "$root/com" "$root/picture" "$root/pipeline" "$root/server" \
    "$root/producer" "$root/tools" "$root/platform" |
    grep -v "^$root/platform/portable/")
if [ -n "$offenders" ]; then
    echo "the platform's media buffers and samples are its own; these classes implement one:"
    echo "$offenders" | sed "s|^$root/||"
    exit 1
fi
