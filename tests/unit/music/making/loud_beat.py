"""Writes beat.wav: a 32-second breakbeat of recorded drums, hat- and cymbal-heavy, over a quiet bed
of recorded music, normalised to full scale (48 kHz stereo, 32-bit float). Run in a folder that
holds the samples and the bed as 48 kHz (drums) and 44.1 kHz (bed) WAV files; README.md beside
this folder's parent says how they are made."""
import numpy as np
from scipy.io import wavfile
from scipy.signal import resample_poly
r=48000
def ld(n):
    _,x=wavfile.read(n+'.wav'); return x.astype(np.float64)
kick=ld('bassdrum-4mics-br-stereo-normal3'); snare=ld('snare-opaque-normal-mic-normal_shot2')
hat=ld('hihat-closed-4'); ohat=ld('hihat-open-4'); crash=ld('crash20i__crash'); ride=ld('crash16i__ride2')
_,bed=wavfile.read('Proton.wav'); bed=resample_poly(bed.astype(np.float64)[:44100*40],160,147,axis=0)
dur=32; n=dur*r; out=np.zeros((n,2))
def put(x,t,g):
    i=int(t*r); m=min(len(x),n-i)
    if m>0: out[i:i+m]+=g*x[:m]
beat=60/96; six=beat/4
rng=np.random.default_rng(7)
t=0.0; step=0
while t<dur:
    if step%16 in (0,10): put(kick,t,0.9)
    if step%16 in (4,12): put(snare,t,0.8)
    if step%16==7: put(snare,t,0.35)
    put(hat if step%4 else ohat,t,0.5+0.2*rng.random())
    if step%32==0: put(crash,t,0.7)
    if step%2==0: put(ride,t,0.25)
    t+=six; step+=1
out+=0.5*bed[:n]
out/=np.max(np.abs(out))
wavfile.write('beat.wav',r,out.astype(np.float32))
